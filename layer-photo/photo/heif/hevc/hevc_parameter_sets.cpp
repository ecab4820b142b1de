/*
 * Prepares the parameter sets of an hvcC record once. Each unit is checked, written behind a start
 * code into an owned buffer and split into decoder units. A cache keyed by the record's address
 * then hands the same prepared sets, or the same error, to every item that shares the record.
 */
#include "layer-photo/photo/heif/hevc/hevc_parameter_sets.h"

#include "layer-photo/photo/heif/hevc/hevc_item_stream.h"
#include "layer-photo/photo/heif/hevc/hevc_item_units.h"
#include "layer-core/base/invariant.h"

namespace quib {

Result<HevcParameterSets> HevcParameterSets::prepare(std::span<const std::uint8_t> record) {
  HevcParameterSets sets(TRY(parse_hvcc(record)));
  const std::vector<std::span<const std::uint8_t>>& units = sets.config_.parameter_sets;
  for (std::span<const std::uint8_t> unit : units) TRY(check_hevc_nal_unit(unit));
  // The reservation covers the trailing start code too, so the buffer is filled without growing.
  sets.stream_.reserve(parameter_set_stream_size(sets.config_).bytes + kAnnexBStartCode.size());
  std::size_t last_unit_at = 0;
  for (std::span<const std::uint8_t> unit : units) {
    last_unit_at = sets.stream_.size();
    append_annexb_unit(sets.stream_, unit);
  }
  // The start code of the unit that follows them, with nothing behind it.
  append_annexb_unit(sets.stream_, {});
  const std::span<const std::uint8_t> stream = sets.stream_;
  // A checked unit holds no start code and keeps at least its two header bytes: each is one unit.
  sets.units_ = hevc::split_annexb(stream);
  if (!units.empty()) {
    const std::span<const std::uint8_t> ending = stream.first(stream.size() - kAnnexBStartCode.size());
    // When the split runs from the last unit's start code to the end and leaves out the trailing
    // start code, that unit comes out in the form it takes when it ends a stream.
    sets.last_ending_stream_ = hevc::split_annexb(ending.subspan(last_unit_at));
  }
  require_invariant(sets.units_.size() == units.size() && sets.last_ending_stream_.size() == (units.empty() ? 0 : 1),
                    "each checked parameter set is one unit of the stream");
  return sets;
}

std::array<std::span<const hevc::NalUnit>, 2> HevcParameterSets::units_before(std::size_t payload_units) const {
  // With payload units after them, every set is followed by another, so all of units_ serve. Two
  // sets and no payload give the first set, then the last set in its ending form.
  if (payload_units != 0 || units_.empty()) return {units_, {}};
  return {std::span(units_).first(units_.size() - 1), last_ending_stream_};
}

Result<const HevcParameterSets*> HevcParameterSetCache::parameter_sets(std::span<const std::uint8_t> record) {
  const std::pair<const std::uint8_t*, std::size_t> key(record.data(), record.size());
  auto found = records_.find(key);
  // A failed preparation is stored too, so a bad record shared by several items is parsed only
  // once.
  if (found == records_.end()) found = records_.emplace(key, HevcParameterSets::prepare(record)).first;
  if (!found->second) return fail(found->second.error());
  return &*found->second;
}

}  // namespace quib
