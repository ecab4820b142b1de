#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/io/buffered_writer.h"
#include "layer-core/io/cancel_flag.h"
#include "layer-core/package/member_source.h"
#include "layer-core/package/package_plan.h"

namespace quib {

// Writes the whole document package over the plan into the output writer: `mimetype`,
// `manifest.json`, `data/tiles-1.bin` (streamed from `pack_source`) when the plan has
// pack segments, and `preview.png` when it carries a preview; then the central directory
// and the end records, and flushes the writer. On failure the bytes already handed to
// the writer stay there.
Status write_package_archive(const PackagePlan& plan, BufferedWriter& output,
                             const CancelFlag& cancel, MemberSource& pack_source);

// 1 to 255 bytes of ASCII letters, digits, "-", ".", "/", "_", in "/"-separated parts
// that are neither empty nor "." nor "..".
bool validate_zip_name(std::string_view name);

struct ZipHeaders {
  std::vector<std::uint8_t> local;
  std::vector<std::uint8_t> central;
};

ZipHeaders build_zip_headers(std::string_view name, std::uint64_t uncompressed_size,
                             bool deflated, std::uint64_t compressed_size, std::uint32_t crc32,
                             std::uint64_t local_header_offset);

// The end of central directory record, preceded by the ZIP64 end record and locator
// when the counts or offsets need them or `force_zip64` is set.
Result<std::vector<std::uint8_t>> write_zip_end_records(std::uint64_t entry_count,
                                                        std::uint64_t directory_size,
                                                        std::uint64_t directory_offset,
                                                        bool force_zip64);

// offset + length, or "Package offset overflow".
Result<std::uint64_t> check_package_offset(std::uint64_t offset, std::uint64_t length);

// "Package I/O failed: " followed by the I/O error's text.
std::string package_io_error(std::string_view io_error);

}  // namespace quib
