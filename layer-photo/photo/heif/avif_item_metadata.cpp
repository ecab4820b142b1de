#include "layer-photo/photo/heif/avif_item_metadata.h"

#include <algorithm>
#include <set>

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

// A failed read leaves the XMP block to a later item, unless the import has read all the item
// bytes it may; whether the read succeeded.
Result<bool> read_xmp_into(const HeifContainer& container, std::uint32_t item_id, std::uint64_t limit,
                           AvifItemMetadata& metadata) {
  Result<ItemData> data = read_item_data(container, item_id, limit);
  if (!data && data.error() == kHeifItemsShareTooManyBytes) return fail(data.error());
  if (data) metadata.xmp = to_owned_bytes(std::move(*data));
  return data.has_value();
}

}  // namespace

Result<AvifItemMetadata> read_item_metadata(const HeifContainer& container, std::uint32_t image_id,
                                            std::uint64_t byte_limit) {
  const std::uint64_t exif_limit = std::min(byte_limit, kMaxExifItemBytes);
  const std::uint64_t xmp_limit = std::min(byte_limit, kMaxXmpItemBytes);
  AvifItemMetadata metadata;
  // An item reads the same each time: an Exif item is read once, and again at the end only
  // when it is the last one named but not the last one read; an XMP item that could not be
  // read is not tried again.
  std::set<std::uint32_t> exif_read;
  std::optional<std::uint32_t> exif_in_metadata;
  std::optional<std::uint32_t> exif_to_read_again;
  std::set<std::uint32_t> unreadable_xmp;
  for (const ReferenceKey& key : references_to(container.reference_index, image_id, four_cc("cdsc"))) {
    const ItemInfo& info = *TRY(find_item(container, container.references[key.reference].from_id));
    if (info.item_type == four_cc("Exif")) {
      if (exif_read.insert(info.item_id).second) {
        TRY(read_exif_into(container, info.item_id, exif_limit, metadata));
        exif_in_metadata = info.item_id;
      }
      exif_to_read_again = exif_in_metadata == info.item_id ? std::nullopt : std::optional(info.item_id);
    } else if (!metadata.xmp && info.xmp && !unreadable_xmp.contains(info.item_id)) {
      if (!TRY(read_xmp_into(container, info.item_id, xmp_limit, metadata))) unreadable_xmp.insert(info.item_id);
    }
  }
  if (exif_to_read_again) TRY(read_exif_into(container, *exif_to_read_again, exif_limit, metadata));
  return metadata;
}

}  // namespace quib
