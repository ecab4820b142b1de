/*
 * Registers an artwork's photo metadata blocks as immutable resources and builds the manifest
 * object that refers to them. write_photo_metadata_record checks the blocks first.
 * register_photo_metadata then registers each present block and keys its reference by the block's
 * kind.
 */
#include "layer-core/package_resources/photo_metadata_resources.h"

#include <array>
#include <string>
#include <utility>

#include "layer-core/package_resources/resource_registration.h"

namespace quib {

Result<std::optional<PackageJson>> register_photo_metadata(const PhotoMetadata& metadata,
                                                           PackageInventory& inventory) {
  // Fixed Exif, XMP, IPTC order, which is the order the blocks are registered in.
  const std::array<std::pair<const std::optional<ContentRef>*, const char*>, 3> blocks = {
      {{&metadata.exif, "exif"}, {&metadata.xmp, "xmp"}, {&metadata.iptc, "iptc"}}};
  PackageJson::Object references;
  for (const auto& [block, kind] : blocks) {
    if (!*block) continue;
    const ContentRef& content = **block;
    // TRY returns at the first failed registration, so blocks after it are not registered.
    references.emplace(kind, TRY(register_immutable_resource(
                                 inventory, ImmutableResource{bytes_owner(content.content), content.identity,
                                                              PackageJson::object({{"kind", PackageJson::text(kind)}}),
                                                              "quib.photo-metadata/1", "raw"})));
  }
  // No block present gives nothing rather than an empty object.
  if (references.empty()) return std::nullopt;
  return PackageJson::object(std::move(references));
}

Result<std::optional<PackageJson>> write_photo_metadata_record(const Artwork& artwork,
                                                               PackageInventory& inventory) {
  // The artwork must carry photo metadata, because photo_metadata is dereferenced directly.
  TRY(check_photo_metadata_blocks(*artwork.photo_metadata));
  return register_photo_metadata(*artwork.photo_metadata, inventory);
}

}  // namespace quib
