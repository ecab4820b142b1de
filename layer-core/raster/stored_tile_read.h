#pragma once

#include <cstdint>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

struct RasterTile;

// Takes the tile's stored bytes from its storage cell, decodes them and checks them
// against the tile's digest; the decoded samples, or the failure in force for the tile.
Result<std::vector<std::uint8_t>> read_stored_tile(const RasterTile& tile);

}  // namespace quib
