#pragma once

#include <array>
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

// What stands before every unit of an item's Annex-B stream.
inline constexpr std::array<std::uint8_t, 4> kAnnexBStartCode = {0, 0, 0, 1};

// Appends the start code and the unit.
void append_annexb_unit(std::vector<std::uint8_t>& stream, std::span<const std::uint8_t> unit);

// The part of the stream the parameter-set units make.
HevcStreamSize parameter_set_stream_size(const HvcConfig& config);

// Walks the payload once without copying it: every unit must be whole and pass
// check_hevc_nal_unit, and the stream must hold at most 65,536 units.
Result<HevcStreamSize> measure_hevc_item(const HvcConfig& config, std::span<const std::uint8_t> payload,
                                         const CancelFlag& cancel);

// The stream's payload units, each behind 00 00 00 01, in one buffer of exactly the bytes
// `size` counts beyond the parameter sets, reserved up front; the parameter sets that come
// before them reach the decoder as units split once (HevcParameterSets). `size` comes from
// measure_hevc_item.
Result<std::vector<std::uint8_t>> assemble_hevc_payload(const HvcConfig& config, std::span<const std::uint8_t> payload,
                                                        const HevcStreamSize& size, const CancelFlag& cancel);

}  // namespace quib
