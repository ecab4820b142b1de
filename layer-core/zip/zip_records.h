#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

// Sizes and offsets above this value are written in ZIP64 form.
inline constexpr std::uint64_t kZip64Threshold = 0xFFFF'FFFE;
// Entry counts above this value need the ZIP64 end records.
inline constexpr std::uint64_t kZip64EntryThreshold = 0xFFFE;

// 1 to 255 bytes of ASCII letters, digits, "-", ".", "/", "_", in "/"-separated parts
// that are neither empty nor "." nor "..".
bool validate_zip_name(std::string_view name);

struct ZipHeaders {
  std::vector<std::uint8_t> local;
  std::vector<std::uint8_t> central;
};

// The local file header and the central directory header of one member. Sizes and the
// offset above the ZIP64 threshold go into a ZIP64 extra field (the offset only in the
// central one) and their 32-bit fields hold 0xFFFFFFFF.
ZipHeaders build_zip_headers(std::string_view name, std::uint64_t uncompressed_size, bool deflated,
                             std::uint64_t compressed_size, std::uint32_t crc32,
                             std::uint64_t local_header_offset);

// The end of central directory record, preceded by the ZIP64 end record and locator
// when the entry count, directory size or directory offset need them or `force_zip64`.
Result<std::vector<std::uint8_t>> write_zip_end_records(std::uint64_t entry_count,
                                                        std::uint64_t directory_size,
                                                        std::uint64_t directory_offset,
                                                        bool force_zip64);

// offset + length, or "Package offset overflow".
Result<std::uint64_t> check_package_offset(std::uint64_t offset, std::uint64_t length);

}  // namespace quib
