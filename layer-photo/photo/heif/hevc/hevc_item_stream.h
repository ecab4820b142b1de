#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-photo/photo/heif/hevc/hvcc_config.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kTooManyHevcItemUnits[] = "HEVC item has too many NAL units";
inline constexpr char kHevcPayloadSizeOverflow[] = "HEVC payload size overflow";
inline constexpr char kHevcStreamAllocationFailed[] = "HEVC stream allocation failed";

// The Annex-B stream an item makes: its units (parameter sets first) and its bytes, a
// 4-byte start code before each unit.
struct HevcStreamSize {
  std::uint64_t units = 0;
  std::uint64_t bytes = 0;
};

// Walks the payload once without copying it: every unit must be whole and pass
// check_hevc_nal_unit, and the stream must hold at most 65,536 units.
Result<HevcStreamSize> measure_hevc_item(const HvcConfig& config, std::span<const std::uint8_t> payload,
                                         const CancelFlag& cancel);

// The parameter-set units and then the payload units, each behind 00 00 00 01, in one buffer
// of exactly `size.bytes` reserved up front. `size` comes from measure_hevc_item.
Result<std::vector<std::uint8_t>> assemble_hevc_item(const HvcConfig& config, std::span<const std::uint8_t> payload,
                                                     const HevcStreamSize& size, const CancelFlag& cancel);

}  // namespace quib
