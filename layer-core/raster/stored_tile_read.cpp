#include "layer-core/raster/stored_tile_read.h"

#include "layer-core/base/invariant.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

Result<std::vector<std::uint8_t>> read_stored_tile(const RasterTile& tile) {
  OwnedByteRange range = TRY(tile_owned_bytes(*tile.storage));
  require_invariant(range.in_bounds(), "a stored tile range lies inside its buffer");
  // The range (and its holder) is released when this returns.
  return raster_tile_load(tile, range.bytes());
}

}  // namespace quib
