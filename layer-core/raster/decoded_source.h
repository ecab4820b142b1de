#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>

#include "layer-core/raster/color_description.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

class RasterTile;

inline constexpr std::uint32_t kTileSide = 256;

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

}  // namespace quib
