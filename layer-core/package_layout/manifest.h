#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/artwork/artwork.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_layout/pack_segment.h"
#include "layer-core/package_records/record_kind.h"

namespace quib {

// The longest manifest text a package may hold.
inline constexpr std::uint64_t kManifestTextLimit = 67'108'864;
inline constexpr char kManifestExceedsPackageLimit[] = "Artwork metadata exceeds package limit";
inline constexpr char kManifestFormat[] = "quib.canvas";
inline constexpr std::uint32_t kManifestVersion = 1;
inline constexpr char kMissingDefaultOutput[] = "Missing default output";

// The parts of a manifest, borrowed from the save that assembles it just before writing.
struct PackageManifest {
  const PackageJson& default_output;
  AuthoredIdentity document;
  // The references to the photo metadata blocks; null when the drawing has none.
  const PackageJson* metadata = nullptr;
  std::span<const PackageJson> objects;
  std::span<const PackageJson> outputs;
  // Only the entries' descriptors are written, in pack order.
  std::span<const PackSegment> resources;
  const PackageJson& root;
};

// Appends the manifest's compact text: one object whose members are written in ascending
// key order, "metadata" only when present.
void serialize_manifest(const PackageManifest& manifest, std::vector<std::uint8_t>& out);

// Reads a written manifest back as any reader of the package would: at most 64 MiB of text,
// parsed under that limit and validated under the manifest limits.
Status check_written_manifest(std::span<const std::uint8_t> text);

// The reference object of a handle's slot, or `missing` for a handle that names no slot.
template <typename T>
Result<PackageJson> slot_reference(const HandleTable<T>& table, AuthoredHandle handle, const char* missing) {
  std::optional<AuthoredIdentity> identity = table.identity_of(handle);
  if (!identity) return fail(missing);
  return reference_object(*identity);
}

// The manifest's "outputs": a reference per live output, in handle order.
std::vector<PackageJson> live_output_references(const Artwork& artwork);

// Points an output record at the package's preview: its "data" gains "representation"
// {"color": "srgb", "member": "preview.png", "size": [width, height]}, replacing an earlier
// one.
void set_preview_representation(PackageJson& output_record, std::uint32_t width, std::uint32_t height);

}  // namespace quib
