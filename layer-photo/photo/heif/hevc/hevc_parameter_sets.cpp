#include "layer-photo/photo/heif/hevc/hevc_parameter_sets.h"

#include "layer-photo/photo/heif/hevc/hevc_item_stream.h"
#include "layer-photo/photo/heif/hevc/hevc_item_units.h"
#include "layer-core/base/invariant.h"

namespace quib {

Result<HevcParameterSets> HevcParameterSets::prepare(std::span<const std::uint8_t> record) {
  HevcParameterSets sets(TRY(parse_hvcc(record)));
  const std::vector<std::span<const std::uint8_t>>& units = sets.config_.parameter_sets;
  for (std::span<const std::uint8_t> unit : units) TRY(check_hevc_nal_unit(unit));
  sets.stream_.reserve(parameter_set_stream_size(sets.config_).bytes + kAnnexBStartCode.size());
  for (std::span<const std::uint8_t> unit : units) append_annexb_unit(sets.stream_, unit);
  // The start code of the unit that follows them, with nothing behind it.
  append_annexb_unit(sets.stream_, {});
  const std::span<const std::uint8_t> stream = sets.stream_;
  // A checked unit holds no start code and keeps at least its two header bytes: each is one unit.
  sets.units_before_payload_ = hevc::split_annexb(stream);
  sets.units_ending_stream_ = hevc::split_annexb(stream.first(stream.size() - kAnnexBStartCode.size()));
  require_invariant(
      sets.units_before_payload_.size() == units.size() && sets.units_ending_stream_.size() == units.size(),
      "each checked parameter set is one unit of the stream");
  return sets;
}

Result<const HevcParameterSets*> HevcParameterSetCache::parameter_sets(std::span<const std::uint8_t> record) {
  const std::pair<const std::uint8_t*, std::size_t> key(record.data(), record.size());
  auto found = records_.find(key);
  if (found == records_.end()) found = records_.emplace(key, HevcParameterSets::prepare(record)).first;
  if (!found->second) return fail(found->second.error());
  return &*found->second;
}

}  // namespace quib
