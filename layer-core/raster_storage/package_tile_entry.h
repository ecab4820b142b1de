#pragma once

#include <cstdint>
#include <memory>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/once_cell.h"
#include "layer-core/base/sha256.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/raster_storage/resource_integrity.h"

namespace quib {

// The comparison identity of a tile read from a package: equal keys mean equal tiles.
struct TileTransferKey {
  std::uint32_t crc32 = 0;
  std::uint64_t range_offset = 0;
  std::uint64_t stored_len = 0;
  AuthoredIdentity entry_identity;
  Sha256Digest transfer_digest{};

  bool operator==(const TileTransferKey&) const = default;
};

// The package layer's record of one stored tile read from a package, as far as the raster
// core reads it. The package layer makes these; tiles made in memory have none.
struct PackageTileEntry {
  // The retained buffer the entry's bytes come from.
  std::uint64_t retained_identity = 0;
  std::uint64_t retained_size = 0;
  std::weak_ptr<const void> retained_owner;
  AuthoredIdentity identity;
  std::uint64_t range_length = 0;
  OnceCell<TileTransferKey> transfer_key;
  std::uint64_t range_offset = 0;
  // Stored length and CRC-32 once package normalisation has finished.
  OnceCell<StoredChecksum> normalized;
  PixelDescriptor descriptor;
};

}  // namespace quib
