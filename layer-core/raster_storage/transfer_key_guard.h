#pragma once

#include <optional>

#include "layer-core/base/result.h"
#include "layer-core/raster_storage/package_tile_entry.h"

namespace quib {

// Makes (once) and answers a package tile's transfer key.
using TransferKeyGuard = Result<TileTransferKey> (*)(const PackageTileEntry& entry);

// Installs the guard that makes transfer keys; the tile read service installs it before it
// reads any package tile. Installing it again changes nothing.
void install_transfer_key_guard(TransferKeyGuard guard);

// The entry's transfer key through the installed guard; none when the guard refuses the
// entry (the key stays unset) or, before a guard is installed, when no key is cached yet.
std::optional<TileTransferKey> package_transfer_key(const PackageTileEntry& entry);

}  // namespace quib
