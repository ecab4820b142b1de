/*
 * Writes a document package as a ZIP archive and builds its stored members.
 * `write_package_archive` fails at once if the flag is already set, and it requires the plan to
 * carry a manifest. It then adds the members in a fixed order: `mimetype` first, then the
 * manifest, the pack streamed from `pack_source`, and the preview. `finish` ends the archive.
 * `stored_package_member` decides whether the writer checks a streamed member's CRC.
 */
#include "layer-core/package_save/package_archive.h"

#include <span>

#include "layer-core/base/crc32.h"
#include "layer-core/base/invariant.h"
#include "layer-core/package_layout/manifest.h"
#include "layer-core/package_layout/pack_layout.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/zip/cancellable_reader.h"

namespace quib {
namespace {

constexpr std::string_view kMimetype = "application/vnd.zizoruvevu";
constexpr std::string_view kContentCredentialName = "META-INF/content_credential.c2pa";

// The span views the constant's own static storage, so it stays valid for as long as the writer
// holds it.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A member held in memory and stored as it is.
ZipMember stored_in_memory(std::string_view name, std::span<const std::uint8_t> bytes) {
  return {.name = name, .size = bytes.size(), .crc32 = crc32_of(bytes), .prepared = bytes};
}

// The manifest prepared in memory: refused above the manifest limit, read through the flag,
// deflated when that makes it shorter.
Result<PreparedData> prepare_manifest(const std::vector<std::uint8_t>& manifest,
                                      std::uint32_t crc32, const CancelFlag& cancel) {
  // The size is tested before any byte is read, so an oversized manifest is never deflated.
  if (manifest.size() > kManifestTextLimit) return fail(kManifestExceedsPackageLimit);
  // Reading through the flag lets a cancel stop the deflate partway through.
  CancellableReader reader(manifest, cancel);
  return prepare_member_data(reader, manifest.size(), crc32);
}

}  // namespace

ZipMember stored_package_member(std::string_view name, MemberSource& source, std::uint64_t size,
                                std::uint32_t crc32) {
  // Only this name together with a CRC of 0 turns off the check. A credential with CRC 0x1234 is
  // still checked, and so is any other member declared with 0.
  bool unknown_crc = name == kContentCredentialName && crc32 == 0;
  return {.name = name, .source = &source, .size = size, .crc32 = crc32, .crc_checked = !unknown_crc};
}

Status write_package_archive(const PackagePlan& plan, BufferedWriter& output,
                             const CancelFlag& cancel, MemberSource& pack_source) {
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  require_invariant(plan.manifest != nullptr, "a package plan without a manifest");
  ZipWriter archive(output, cancel);
  TRY(archive.add(stored_in_memory("mimetype", as_bytes(kMimetype))));
  // The CRC covers the uncompressed text. The same value is passed to prepare and is declared for
  // the member.
  std::uint32_t manifest_crc = crc32_of(*plan.manifest);
  PreparedData manifest = TRY(prepare_manifest(*plan.manifest, manifest_crc, cancel));
  // The declared size is the uncompressed length, while `prepared` may hold the shorter deflated
  // bytes.
  TRY(archive.add({.name = "manifest.json",
                   .size = plan.manifest->size(),
                   .crc32 = manifest_crc,
                   .prepared = manifest.bytes,
                   .deflated = manifest.deflated}));
  // With no segments there is no pack member at all. Otherwise `pack_source` must deliver exactly
  // `pack_length` bytes that match `pack_crc32`.
  if (!plan.segments.empty())
    TRY(archive.add(
        stored_package_member(kTilePackMember, pack_source, plan.pack_length, plan.pack_crc32)));
  if (plan.preview_png) TRY(archive.add(stored_in_memory("preview.png", *plan.preview_png)));
  return archive.finish();
}

}  // namespace quib
