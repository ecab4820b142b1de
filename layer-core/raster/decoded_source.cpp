/*
 * Checks a decoded image source before use: sample format against color description, resolution,
 * size, profile size, tile count, then each tile's grid position and pixel format, returning the
 * first failure. source_tile_descriptor derives the format every tile must carry, and because the
 * checks run in that order, the per-tile test only runs once the tile count matches the grid.
 */
#include "layer-core/raster/decoded_source.h"

#include "layer-core/raster/raster_tile.h"

namespace quib {
namespace {

// True only when there is no profile and the layout is Rgb or Rgba; the working space is not
// examined here.
bool explicit_linear_rgb(const ColorDescription& description) {
  return !description.icc_profile && (description.layout == ChannelLayout::Rgb ||
                                      description.layout == ChannelLayout::Rgba);
}

bool profile_size_valid(const ContentRef& profile) {
  // A null byte vector counts as invalid, as does an empty profile.
  const std::vector<std::uint8_t>* bytes = profile.content->bytes();
  return bytes && !bytes->empty() && bytes->size() <= kMaxSourceProfileBytes;
}

bool tiles_fit_grid(const DecodedSource& source) {
  std::uint32_t across = tiles_for_side(source.width);
  std::uint32_t down = tiles_for_side(source.height);
  PixelDescriptor expected = source_tile_descriptor(source.description);
  for (const auto& [position, tile] : source.tiles)
    if (position.column >= across || position.row >= down || tile->descriptor != expected)
      return false;
  return true;
}

}  // namespace

bool source_size_supported(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= kMaxSourceSide && height >= 1 && height <= kMaxSourceSide;
}

std::uint32_t source_bytes_per_pixel(const ColorDescription& description) {
  return channel_count(description.layout) * sample_bytes(description.sample_format);
}

PixelDescriptor source_tile_descriptor(const ColorDescription& description) {
  // HDR samples become linear floats, others profile-encoded unsigned integers; for example Rgba
  // with 2-byte samples gives 4 channels of 16 bits.
  bool hdr = is_hdr(description.sample_format);
  return PixelDescriptor{
      .sample = hdr ? SampleKind::Float : SampleKind::Unsigned,
      .encoding = hdr ? SampleEncoding::Linear : SampleEncoding::Profile,
      .alpha = has_alpha(description.layout) ? AlphaMode::Straight : AlphaMode::None,
      .channels = static_cast<std::uint8_t>(channel_count(description.layout)),
      .bits_per_channel = static_cast<std::uint8_t>(sample_bytes(description.sample_format) * 8),
  };
}

Status validate_decoded_source(const DecodedSource& source) {
  const ColorDescription& description = source.description;
  if (is_hdr(description.sample_format) && !explicit_linear_rgb(description))
    return fail("HDR sources require explicit linear RGB primaries");
  if (source.resolution.unit != ResolutionUnit::None) TRY(check_resolution(source.resolution));
  if (!source_size_supported(source.width, source.height))
    return fail(kUnsupportedSourceDimensions);
  if (description.icc_profile && !profile_size_valid(*description.icc_profile))
    return fail("Invalid source profile size");
  // Multiplied in 64 bits, so the tile counts of two large sides cannot wrap.
  if (source.tiles.size() !=
      std::uint64_t{tiles_for_side(source.width)} * tiles_for_side(source.height))
    return fail("Incomplete source tiles");
  if (!tiles_fit_grid(source)) return fail("Invalid source tile layout");
  return {};
}

}  // namespace quib
