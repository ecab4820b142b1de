#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/box/four_cc.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kDuplicateAvifSequenceBox[] = "Duplicate AVIF sequence box";
inline constexpr char kUnsupportedAvifSampleTableVersion[] = "Unsupported AVIF sample table version";
inline constexpr char kInvalidAvifSampleTableCount[] = "Invalid AVIF sample table count";

// The payload of the one box of `type` among the child boxes of `window`: none when it is
// absent and not `required`.
Result<std::optional<std::span<const std::uint8_t>>> find_sequence_box(std::span<const std::uint8_t> window,
                                                                       const FourCc& type, bool required);

// The same for a box that must be there.
Result<std::span<const std::uint8_t>> required_sequence_box(std::span<const std::uint8_t> window, const FourCc& type);

// The entries of a sample table whose entries are `entry_size` bytes each.
struct SampleTable {
  std::uint32_t count = 0;
  std::span<const std::uint8_t> entries;
};

Result<SampleTable> sample_table_entries(std::span<const std::uint8_t> payload, std::uint32_t entry_size);

}  // namespace quib
