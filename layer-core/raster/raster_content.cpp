/*
 * Builds shared raster contents, each with a fresh process-wide content identity, and compares
 * photo contents. Contents and rasters draw identities from one counter. Equality first needs
 * equal authored identities, then either the same source object or a deep comparison of size,
 * resolution, color description and tiles, in which ICC profiles compare by identity and then by
 * their bytes.
 */
#include "layer-core/raster/raster_content.h"

#include <algorithm>
#include <atomic>

#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/identity_counter.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {
namespace {

// Starts at 1, so no handed-out identity equals the default raster_id of 0.
std::atomic<std::uint64_t> content_counter{1};

bool same_profile(const ContentRef& a, const ContentRef& b) {
  if (a.identity != b.identity) return false;
  const std::vector<std::uint8_t>* bytes_a = a.content->bytes();
  const std::vector<std::uint8_t>* bytes_b = b.content->bytes();
  // The same buffer pointer, including both null, counts as equal; otherwise both must be byte
  // contents with equal bytes.
  return bytes_a == bytes_b || (bytes_a && bytes_b && *bytes_a == *bytes_b);
}

bool same_color_space(const ColorDescription& a, const ColorDescription& b) {
  if (a.icc_profile.has_value() != b.icc_profile.has_value()) return false;
  if (!a.icc_profile) return a.working_space == b.working_space;
  return same_profile(*a.icc_profile, *b.icc_profile);
}

bool same_description(const ColorDescription& a, const ColorDescription& b) {
  return a.layout == b.layout && a.sample_format == b.sample_format &&
         a.profile_assumed == b.profile_assumed && same_color_space(a, b);
}

bool same_resolution(const ImageResolution& a, const ImageResolution& b) {
  // When either unit is None the four numbers are ignored: two None resolutions are equal, and
  // None against a real unit is not.
  if (a.unit == ResolutionUnit::None || b.unit == ResolutionUnit::None) return a.unit == b.unit;
  return a == b;
}

bool same_tiles(const TileMap& a, const TileMap& b) {
  // The ranges must also have the same number of entries; both maps are ordered by position, so
  // entries pair up position by position.
  return std::ranges::equal(a, b, [](const auto& entry_a, const auto& entry_b) {
    return entry_a.first == entry_b.first && raster_tile_eq(*entry_a.second, *entry_b.second);
  });
}

bool equal_sources(const DecodedSource& a, const DecodedSource& b) {
  return a.width == b.width && a.height == b.height && same_resolution(a.resolution, b.resolution) &&
         same_description(a.description, b.description) && same_tiles(a.tiles, b.tiles);
}

}  // namespace

const std::vector<std::uint8_t>* RasterContent::bytes() const {
  const SharedBytes* bytes = std::get_if<SharedBytes>(&payload_);
  return bytes ? bytes->get() : nullptr;
}

const DecodedSource* RasterContent::photo() const {
  const auto* photo = std::get_if<std::shared_ptr<const DecodedSource>>(&payload_);
  return photo ? photo->get() : nullptr;
}

std::uint64_t next_raster_content_id() {
  return take_counter_identity(content_counter, "Raster content identity exhausted");
}

ContentRef new_raster_content(std::shared_ptr<const DecodedSource> source) {
  return {std::make_shared<const RasterContent>(std::move(source), next_raster_content_id()),
          new_random_identity()};
}

ContentRef byte_content_with_identity(AuthoredIdentity identity, SharedBytes bytes) {
  return {std::make_shared<const RasterContent>(std::move(bytes), next_raster_content_id()),
          identity};
}

ContentRef new_byte_content(SharedBytes bytes) {
  return byte_content_with_identity(new_random_identity(), std::move(bytes));
}

ContentRef new_byte_content(std::vector<std::uint8_t> bytes) {
  return new_byte_content(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

bool raster_content_eq(const ContentRef& a, const ContentRef& b) {
  if (a.identity != b.identity) return false;
  const DecodedSource* source_a = a.content->photo();
  const DecodedSource* source_b = b.content->photo();
  // Byte contents never compare equal here, not even a byte content with itself.
  if (!source_a || !source_b) return false;
  return source_a == source_b || equal_sources(*source_a, *source_b);
}

}  // namespace quib
