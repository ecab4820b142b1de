#include "layer-photo/photo/heif/avif_item_metadata.h"

#include <algorithm>

#include "layer-photo/photo/heif/container/exif_item.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/exif/exif_reader.h"

namespace quib {
namespace {

Status read_exif_into(const HeifContainer& container, std::uint32_t item_id, std::uint64_t limit,
                      AvifItemMetadata& metadata) {
  const ItemData data = TRY(read_item_data(container, item_id, limit));
  const std::span<const std::uint8_t> payload = TRY(exif_item_payload(data.bytes()));
  metadata.resolution = TRY(read_exif_orientation(payload)).resolution;
  Result<ExifData> exif = parse_exif(payload);
  metadata.exif = exif ? std::optional<ExifData>(std::move(*exif)) : std::nullopt;
  return {};
}

// Borrowed bytes are copied, a gathered buffer is taken over.
std::vector<std::uint8_t> to_owned_bytes(ItemData data) {
  if (!data.is_borrowed()) return std::move(data).take_owned();
  return {data.bytes().begin(), data.bytes().end()};
}

// A failed read leaves the XMP block to a later item.
void read_xmp_into(const HeifContainer& container, std::uint32_t item_id, std::uint64_t limit,
                   AvifItemMetadata& metadata) {
  Result<ItemData> data = read_item_data(container, item_id, limit);
  if (data) metadata.xmp = to_owned_bytes(std::move(*data));
}

}  // namespace

Result<AvifItemMetadata> read_item_metadata(const HeifContainer& container, std::uint32_t image_id,
                                            std::uint64_t byte_limit) {
  const std::uint64_t exif_limit = std::min(byte_limit, kMaxExifItemBytes);
  const std::uint64_t xmp_limit = std::min(byte_limit, kMaxXmpItemBytes);
  AvifItemMetadata metadata;
  for (const ItemReference& reference : container.references) {
    if (reference.reference_type != four_cc("cdsc") || std::ranges::find(reference.to_ids, image_id) == reference.to_ids.end()) {
      continue;
    }
    const ItemInfo& info = *TRY(find_item(container, reference.from_id));
    if (info.item_type == four_cc("Exif")) {
      TRY(read_exif_into(container, info.item_id, exif_limit, metadata));
    } else if (!metadata.xmp && info.xmp) {
      read_xmp_into(container, info.item_id, xmp_limit, metadata);
    }
  }
  return metadata;
}

}  // namespace quib
