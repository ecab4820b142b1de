/*
 * Turns an item payload of length-prefixed units into Annex-B bytes in two passes.
 * measure_hevc_item checks and counts every unit, parameter sets included, without copying, so the
 * cost can be weighed first. assemble_hevc_payload then copies just the payload units into a
 * buffer reserved from that count. Both passes need the same HvcConfig, since the second subtracts
 * the parameter-set share that the first added.
 */
#include "layer-photo/photo/heif/hevc/hevc_item_stream.h"

#include <new>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/hevc/hevc_item_units.h"
#include "layer-photo/photo/heif/hevc/hevc_still.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {

void append_annexb_unit(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> unit) {
  stream.insert(stream.end(), kAnnexBStartCode.begin(), kAnnexBStartCode.end());
  stream.insert(stream.end(), unit.begin(), unit.end());
}

HevcStreamSize parameter_set_stream_size(const HvcConfig& config) {
  HevcStreamSize size{.units = config.parameter_sets.size()};
  // Each unit costs its own length plus the 4-byte start code: two sets of 24 and 8 bytes give 2
  // units and 40 bytes.
  for (std::span<const std::uint8_t> unit : config.parameter_sets) size.bytes += unit.size() + kAnnexBStartCode.size();
  return size;
}

Result<HevcStreamSize> measure_hevc_item(const HvcConfig& config, std::span<const std::uint8_t> payload,
                                         const CancelFlag& cancel) {
  HevcStreamSize size = parameter_set_stream_size(config);
  ByteReader reader = metadata_reader(payload);
  while (!reader.at_end()) {
    TRY(check_cancelled(cancel));
    const std::span<const std::uint8_t> unit = TRY(next_length_prefixed_nal(reader, config.nal_length_size));
    TRY(check_hevc_nal_unit(unit));
    // The count starts at the parameter sets, so they share the 65,536-unit cap with the payload.
    if (size.units >= kMaxHevcItemUnits) return fail(kTooManyHevcItemUnits);
    ++size.units;
    const std::optional<std::uint64_t> bytes =
        checked_add<std::uint64_t>(size.bytes, unit.size() + kAnnexBStartCode.size());
    if (!bytes) return fail(kHevcPayloadSizeOverflow);
    size.bytes = *bytes;
  }
  return size;
}

Result<std::vector<std::uint8_t>> assemble_hevc_payload(const HvcConfig& config, std::span<const std::uint8_t> payload,
                                                        const HevcStreamSize& size, const CancelFlag& cancel) {
  const std::uint64_t bytes = size.bytes - parameter_set_stream_size(config).bytes;
  std::vector<std::uint8_t> stream;
  try {
    // to_size fails when the count does not fit size_t, and a reservation the allocator refuses
    // becomes an error rather than an exception.
    stream.reserve(TRY(to_size(bytes)));
  } catch (const std::bad_alloc&) {
    return fail(kHevcStreamAllocationFailed);
  }
  ByteReader reader = metadata_reader(payload);
  while (!reader.at_end()) {
    TRY(check_cancelled(cancel));
    append_annexb_unit(stream, TRY(next_length_prefixed_nal(reader, config.nal_length_size)));
  }
  require_invariant(stream.size() == bytes, "the HEVC payload stream ends at its measured size");
  return stream;
}

}  // namespace quib
