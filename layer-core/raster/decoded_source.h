#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>

#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/raster/color_description.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

struct RasterTile;

inline constexpr std::uint32_t kTileSide = 256;
// The largest width and height of a decoded source.
inline constexpr std::uint32_t kMaxSourceSide = 131072;
inline constexpr char kUnsupportedSourceDimensions[] = "Unsupported source dimensions";

// A tile's place in the grid; maps of tiles are ordered by column first, then by row.
struct TilePosition {
  std::uint32_t column = 0;
  std::uint32_t row = 0;

  auto operator<=>(const TilePosition&) const = default;
  // The packed form: the row in the high 32 bits, the column in the low 32 bits.
  std::uint64_t packed() const { return std::uint64_t{row} << 32 | column; }
};

using TileMap = std::map<TilePosition, std::shared_ptr<const RasterTile>>;

// A decoded photo cut into 256 x 256 tiles; immutable once finished and shared by reference.
struct DecodedSource {
  ColorDescription description;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TileMap tiles;
  ImageResolution resolution;
};

// Both sides within 1 to 131072.
bool source_size_supported(std::uint32_t width, std::uint32_t height);

// Bytes of one pixel: channels × bytes per sample (1 to 16).
std::uint32_t source_bytes_per_pixel(const ColorDescription& description);

// The pixel format of every tile of a source with this description.
PixelDescriptor source_tile_descriptor(const ColorDescription& description);

// Tiles across or down for a side of the given length: ceil(side / 256).
constexpr std::uint32_t tiles_for_side(std::uint32_t side) {
  return side / kTileSide + (side % kTileSide != 0);
}

// Every check a decoded source must pass before anything uses it.
Status validate_decoded_source(const DecodedSource& source);

}  // namespace quib
