/*
 * Merges the Exif, XMP and IPTC blocks an importer found into PhotoMetadata. Container blocks win
 * over those that Exif carries, the Exif entries are re-encoded and the XMP packet is validated.
 * metadata_blocks_stored then picks which blocks fit the size limit before they are moved into
 * content.
 */
#include "layer-photo/photo/photo_metadata_merge.h"

#include "layer-photo/photo/exif/exif_encoder.h"
#include "layer-photo/photo/xmp/xmp_filter.h"
#include "layer-photo/photo/xmp/xmp_property_kept.h"

namespace quib {
namespace {

using Block = std::optional<std::vector<std::uint8_t>>;

// The container's block when there is one, otherwise the one Exif carried.
Block prefer_container(Block container, Block from_exif) {
  return container ? std::move(container) : std::move(from_exif);
}

Block encoded_exif(const ExifData& exif) {
  // No directory entries means no Exif block, and an encoding failure also drops the block without
  // an error.
  if (exif.ifd0.empty() && exif.exif.empty() && exif.gps.empty()) return std::nullopt;
  auto encoded = encode_exif(exif);
  return encoded ? Block(std::move(*encoded)) : std::nullopt;
}

bool valid_xmp(const std::vector<std::uint8_t>& packet) {
  return check_xmp_packet(packet, false, XmpFilterMode::Import).has_value();
}

}  // namespace

std::array<bool, 3> metadata_blocks_stored(
    const std::array<std::optional<std::uint64_t>, 3>& lengths) {
  std::array<bool, 3> stored{};
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    // Comparing against the limit minus the running total cannot overflow, since the total never
    // passes the limit. With lengths of 40, 30 and 20 MiB, Exif is stored, XMP is not (30 > 24),
    // and IPTC still is (20 ≤ 24).
    if (!lengths[i] || *lengths[i] == 0 || *lengths[i] > kPhotoMetadataLimit - total) continue;
    stored[i] = true;
    total += *lengths[i];
  }
  return stored;
}

PhotoMetadata merge_photo_metadata(std::optional<ExifData> exif, Block container_xmp,
                                   Block container_iptc) {
  Block exif_block;
  Block xmp = std::move(container_xmp);
  Block iptc = std::move(container_iptc);
  if (exif) {
    xmp = prefer_container(std::move(xmp), std::move(exif->xmp));
    iptc = prefer_container(std::move(iptc), std::move(exif->iptc));
    exif_block = encoded_exif(*exif);
  }
  // Validation comes after the choice, so an invalid container packet drops XMP entirely rather
  // than falling back to the packet Exif carried.
  if (xmp && !valid_xmp(*xmp)) xmp.reset();

  std::array<Block*, 3> blocks{&exif_block, &xmp, &iptc};
  std::array<std::optional<std::uint64_t>, 3> lengths;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (*blocks[i]) lengths[i] = (*blocks[i])->size();
  std::array<bool, 3> stored = metadata_blocks_stored(lengths);

  PhotoMetadata metadata;
  std::array<std::optional<ContentRef>*, 3> slots{&metadata.exif, &metadata.xmp, &metadata.iptc};
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (stored[i]) *slots[i] = new_byte_content(std::move(**blocks[i]));
  return metadata;
}

}  // namespace quib
