#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/once_cell.h"
#include "layer-core/base/result.h"
#include "layer-core/base/sha256.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/raster_storage/package_tile_entry.h"
#include "layer-core/raster_storage/tile_storage_cell.h"

namespace quib {

inline constexpr std::uint32_t kTilePixels = 256 * 256;

// SHA-256 of the descriptor's JSON text followed by the stored bytes.
struct TileDigestKey {
  Sha256Digest digest{};
  bool operator==(const TileDigestKey&) const = default;
};
// The comparison identity recorded for a tile by the package layer.
struct RecordedTileKey {
  std::uint32_t crc32 = 0;
  std::uint64_t stored_len = 0;
  Sha256Digest digest{};
  bool operator==(const RecordedTileKey&) const = default;
};
// Unset: the key is derived on demand from the storage cell's package entry.
struct UnsetTileKey {
  bool operator==(const UnsetTileKey&) const = default;
};
using TileCompareKey = std::variant<TileDigestKey, RecordedTileKey, TileTransferKey, UnsetTileKey>;

// One 256 × 256 tile in its stored form; immutable and shared by reference.
struct RasterTile {
  AuthoredIdentity uuid;
  std::uint64_t tile_id = 0;
  std::shared_ptr<const TileStorageCell> storage;
  TileCompareKey compare_key;
  // Set the first time a load passes the integrity check.
  OnceCell<Sha256Digest> verified_digest;
  // SHA-256 of the descriptor text followed by the decoded samples, when the tile's
  // origin supplies one.
  std::optional<Sha256Digest> expected_digest;
  PixelDescriptor descriptor;
};

inline constexpr char kUnsupportedRasterPixels[] = "Unsupported raster pixels";
inline constexpr char kRasterTileIntegrityCheckFailed[] = "Raster tile integrity check failed";

// The next process-wide tile identity; stops the process when the counter is used up.
std::uint64_t next_raster_tile_id();

// Builds a resident tile from bpp × 65536 bytes of samples (only read).
Result<std::shared_ptr<const RasterTile>> raster_tile_new(AuthoredIdentity uuid,
                                                          const PixelDescriptor& descriptor,
                                                          std::span<const std::uint8_t> samples);

// SHA-256 of the descriptor's JSON text followed by the bytes.
Sha256Digest raster_tile_digest(const PixelDescriptor& descriptor,
                                std::span<const std::uint8_t> bytes);

// Stored bytes back to samples.
Result<std::vector<std::uint8_t>> raster_tile_decode(const PixelDescriptor& descriptor,
                                                     std::span<const std::uint8_t> stored);

// Decodes the tile's stored bytes and checks them against its expected digest; a failure
// is recorded in the tile's storage cell and the failure in force is returned.
Result<std::vector<std::uint8_t>> raster_tile_load(const RasterTile& tile,
                                                   std::span<const std::uint8_t> stored);

std::optional<TileCompareKey> tile_comparison_key(const RasterTile& tile);

bool raster_tile_eq(const RasterTile& a, const RasterTile& b);

}  // namespace quib
