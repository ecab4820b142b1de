/*
 * Finds the image resolution in the Exif items of a standalone meta box: the box is parsed into a
 * container of its own, and each Exif item is read within a byte limit, stripped of its offset
 * prefix and read for its resolution.
 */
#include "layer-photo/photo/heif/container/exif_item.h"

#include <algorithm>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/meta_box.h"
#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-core/base/checked_math.h"

namespace quib {

Result<std::span<const std::uint8_t>> exif_item_payload(std::span<const std::uint8_t> item) {
  ByteReader reader = metadata_reader(item);
  const std::uint32_t offset = TRY(reader.u32_be());
  // The skip fails when the offset points past the item: a 10-byte item has 6 bytes after its
  // word, so offset 8 is refused.
  TRY(reader.skip(offset));
  return item.subspan(reader.position());
}

Result<std::optional<ImageResolution>> read_exif_item(
    std::optional<std::span<const std::uint8_t>> meta_payload, const HeifContainer& container,
    std::uint64_t budget_bytes, const CancelFlag& cancel) {
  if (!meta_payload) return std::nullopt;
  HeifContainer meta = TRY(parse_standalone_meta(container.file_bytes, *meta_payload, budget_bytes, cancel));
  // Sharing the import's allowances makes the item reads below take from the same item-byte
  // allowance.
  meta.allowances = container.allowances;
  // What the budget has left after the meta box parse, capped at the Exif item maximum.
  const std::uint64_t limit =
      std::min(saturating_sub(budget_bytes, meta.metadata_charged), kMaxExifItemBytes);
  std::optional<ImageResolution> resolution;
  for (const ItemInfo& info : meta.item_infos) {
    if (info.item_type != four_cc("Exif")) continue;
    const ItemData data = TRY(read_item_data(meta, info.item_id, limit));
    const auto exif = TRY(read_exif_orientation(TRY(exif_item_payload(data.bytes()))));
    // Each item overwrites the result, so an item without a resolution unit clears one set by an
    // earlier item.
    resolution = exif.resolution.unit == ResolutionUnit::None
                     ? std::nullopt
                     : std::optional<ImageResolution>(exif.resolution);
  }
  return resolution;
}

}  // namespace quib
