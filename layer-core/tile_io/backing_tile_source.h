#pragma once

#include <memory>

#include "layer-core/package_resources/package_backing.h"
#include "layer-core/tile_io/tile_read_source.h"

namespace quib {

// The tile read source of an earlier package: each range is one bounded read of the
// backing, charged at its length. The source keeps the backing alive; the package layer
// makes it once per backing and hands it to the storage cells of the tiles it reads.
std::shared_ptr<TileReadSource> new_backing_tile_source(std::shared_ptr<const PackageBacking> backing,
                                                        std::shared_ptr<TileReadScheduler> scheduler);

}  // namespace quib
