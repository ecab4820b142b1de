#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kHvccOverParameterSetBudget[] = "hvcC exceeds parameter-set budget";
inline constexpr char kUnsupportedHvccVersion[] = "Unsupported hvcC configuration version";
inline constexpr char kUnsupportedHevcNalLengthSize[] = "Unsupported HEVC NAL length size";
inline constexpr char kTooManyHevcParameterSets[] = "Too many HEVC parameter sets";

// The most parameter-set units an `hvcC` record may list.
inline constexpr std::size_t kMaxHevcParameterSets = 64;

// What an item's `hvcC` record says: the size of the length field before each payload unit
// (1, 2 or 4 bytes) and its parameter-set units in record order, borrowed from the record.
struct HvcConfig {
  std::uint8_t nal_length_size = 4;
  std::vector<std::span<const std::uint8_t>> parameter_sets;
};

// Reads an HEVCDecoderConfigurationRecord: its length-size field and the units of every
// array; the profile fields and whatever follows the last array are not read.
Result<HvcConfig> parse_hvcc(std::span<const std::uint8_t> record);

}  // namespace quib
