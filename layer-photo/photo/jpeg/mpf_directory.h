#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidJpegMpfDirectory[] = "Invalid JPEG MPF directory";

// MP type codes (bits 0 to 23 of an entry's attribute).
inline constexpr std::uint32_t kMpTypeMask = 0xFFFFFF;
inline constexpr std::uint32_t kMpTypeBaselinePrimary = 0x030000;
inline constexpr std::uint32_t kMpTypeLargeThumbnailVga = 0x010001;
inline constexpr std::uint32_t kMpTypeLargeThumbnailFullHd = 0x010002;

// One image of a Multi-Picture Format index, in the byte order of its header.
struct MpEntry {
  std::uint32_t attribute = 0;
  std::uint32_t size = 0;
  // From the first byte of the MPF header; 0 for the primary image.
  std::uint32_t offset = 0;

  bool operator==(const MpEntry&) const = default;
};

// Reads the index directory of an MPF APP2 payload, given the bytes after its "MPF\0"
// signature: 1 to 64 entries, each a JPEG image.
Result<std::vector<MpEntry>> parse_mpf_directory(std::span<const std::uint8_t> bytes);

}  // namespace quib
