#pragma once

#include <cstdint>
#include <string_view>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/io/buffered_writer.h"
#include "layer-core/package_save/package_plan.h"
#include "layer-core/zip/member_source.h"
#include "layer-core/zip/zip_container_writer.h"

namespace quib {

// Writes the whole document package over the plan into the output writer: `mimetype`,
// `manifest.json` (deflated when that makes it shorter), `data/tiles-1.bin` (streamed
// from `pack_source`) when the plan has pack segments, and `preview.png` when it carries
// preview bytes; then the central directory and the end records, and flushes the writer.
// Every write tests the flag. On failure the bytes already handed to the writer stay there.
Status write_package_archive(const PackagePlan& plan, BufferedWriter& output,
                             const CancelFlag& cancel, MemberSource& pack_source);

// A package member stored as its source delivers it. Its declared CRC-32 is tested, except
// a content credential's declared as 0, which means "not known" rather than a checksum.
ZipMember stored_package_member(std::string_view name, MemberSource& source, std::uint64_t size,
                                std::uint32_t crc32);

}  // namespace quib
