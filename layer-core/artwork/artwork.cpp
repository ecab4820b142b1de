/*
 * Builds the empty artwork of a size and checks photo metadata blocks. new_artwork puts one stack,
 * one composition of the size and one output into their tables through table_with_first, then
 * draws the drawing's identity. check_photo_metadata_blocks visits the EXIF, XMP and IPTC blocks
 * in turn, fails on the first present block with no bytes or empty bytes, and otherwise compares
 * their summed size with kPhotoMetadataLimit.
 */
#include "layer-core/artwork/artwork.h"

#include <array>
#include <optional>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

template <typename T>
Result<HandleTable<T>> table_with_first(T object) {
  HandleTable<T> table;
  TRY(table.insert_object(new_random_identity(), std::move(object)));
  return table;
}

}  // namespace

Result<Artwork> new_artwork(std::uint32_t width, std::uint32_t height) {
  const Extent size{width, height};
  if (!valid_extent(size)) return fail(kInvalidCompositionSize);
  Artwork artwork;
  // The order of these three inserts sets the order in which identities are drawn: stack,
  // composition, output.
  artwork.stacks = TRY(table_with_first(Stack{}));
  Composition composition;
  composition.size = size;
  artwork.compositions = TRY(table_with_first(std::move(composition)));
  Output output;
  // A non-null empty phase list, so readers never meet a null list on a fresh output.
  output.context.effect_phases = std::make_shared<const std::vector<EffectPhase>>();
  artwork.outputs = TRY(table_with_first(std::move(output)));
  artwork.drawing_identity = new_random_identity();
  artwork.photo_metadata = std::make_shared<const PhotoMetadata>();
  artwork.preserved = std::make_shared<const PreservedContent>();
  return artwork;
}

Status check_photo_metadata_blocks(const PhotoMetadata& metadata) {
  const std::array<const std::optional<ContentRef>*, 3> blocks = {&metadata.exif, &metadata.xmp, &metadata.iptc};
  std::uint64_t total = 0;
  for (const std::optional<ContentRef>* block : blocks) {
    if (!*block) continue;
    const std::vector<std::uint8_t>* bytes = (*block)->content->bytes();
    if (!bytes || bytes->empty()) return fail(kEmptyPhotoMetadataBlock);
    // Saturating, so a huge sum stays at the maximum and still fails the limit instead of wrapping
    // below it.
    total = saturating_add<std::uint64_t>(total, bytes->size());
  }
  if (total > kPhotoMetadataLimit) return fail(kPhotoMetadataTooLarge);
  return {};
}

}  // namespace quib
