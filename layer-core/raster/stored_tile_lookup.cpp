/*
 * Finds a source tile by position and decodes it only when it is present, so a caller can tell an
 * absent tile (none) from one whose read failed.
 */
#include "layer-core/raster/stored_tile_lookup.h"

#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/stored_tile_read.h"

namespace quib {

std::optional<Result<std::vector<std::uint8_t>>> find_stored_tile(const DecodedSource& source,
                                                                  std::uint32_t column,
                                                                  std::uint32_t row) {
  auto found = source.tiles.find(TilePosition{column, row});
  if (found == source.tiles.end()) return std::nullopt;
  return read_stored_tile(*found->second);
}

}  // namespace quib
