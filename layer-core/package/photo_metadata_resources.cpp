/*
 * Registers a photo's Exif, XMP and IPTC blocks as immutable resources in the inventory. Each
 * block is registered only when present, and the first registration that fails ends the call.
 */
#include "layer-core/package/photo_metadata_resources.h"

#include <array>
#include <string>
#include <utility>

#include "layer-core/package/resource_registration.h"

namespace quib {

Status register_photo_metadata(const PhotoMetadata& metadata, PackageInventory& inventory) {
  // A fixed table of block pointers and kind names keeps the order Exif, XMP, IPTC and lets one
  // loop handle all three blocks.
  const std::array<std::pair<const std::optional<ContentRef>*, const char*>, 3> blocks = {
      {{&metadata.exif, "exif"}, {&metadata.xmp, "xmp"}, {&metadata.iptc, "iptc"}}};
  for (const auto& [block, kind] : blocks) {
    if (!*block) continue;
    const ContentRef& content = **block;
    // TRY returns the first failure at once, so the blocks after it are not registered.
    TRY(register_immutable_resource(
        inventory, ImmutableResource{bytes_owner(content.content), content.identity,
                                     PackageJson::object({{"kind", PackageJson::text(kind)}}),
                                     "quib.photo-metadata/1", "raw"}));
  }
  return {};
}

}  // namespace quib
