#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/io/buffered_writer.h"
#include "layer-core/package/member_source.h"
#include "layer-core/package/package_plan.h"

namespace quib {

// Writes the whole document package over the plan into the output writer: `mimetype`,
// `manifest.json` (deflated when that makes it shorter), `data/tiles-1.bin` (streamed
// from `pack_source`) when the plan has pack segments, and `preview.png` when it carries
// preview bytes; then the central directory and the end records, and flushes the writer.
// Every write tests the flag. On failure the bytes already handed to the writer stay there.
Status write_package_archive(const PackagePlan& plan, BufferedWriter& output,
                             const CancelFlag& cancel, MemberSource& pack_source);

// One member of an archive, in archive order. The name and the source are borrowed.
struct ZipMember {
  std::string_view name;
  MemberSource* source = nullptr;
  // The number of uncompressed bytes the source delivers, and their declared CRC-32.
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

// Writes the members as one ZIP archive, then the central directory and the end records,
// and flushes the writer. A member named `manifest.json` is prepared in memory and
// deflated when that makes it shorter; every other member is stored and streamed.
Status write_zip_members(std::span<const ZipMember> members, BufferedWriter& output,
                         const CancelFlag& cancel);

// "Package I/O failed: " followed by the I/O error's text.
std::string package_io_error(std::string_view io_error);

}  // namespace quib
