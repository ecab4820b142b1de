#pragma once

#include <cstdint>

#include "layer-core/base/result.h"
#include "layer-core/base/sha256.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/raster_storage/package_tile_entry.h"

namespace quib {

// What identifies a stored tile wherever it was stored: its stored byte count, the CRC-32
// of those bytes and its pixel layout.
struct RasterTileRecord {
  std::uint64_t bytes = 0;
  std::uint32_t crc32 = 0;
  PixelDescriptor descriptor;
};

// The SHA-256 of the record's canonical text: the live tile record written compact, keys
// in ascending byte order. The descriptor's refusal text when it has no tile form.
Result<Sha256Digest> tile_transfer_digest(const RasterTileRecord& record);

inline constexpr char kNormalizationBeforeTransfer[] = "Package normalization must finish before transfer";

// The entry's transfer key, made at most once from its normalised length and CRC-32, its
// range offset, its identity and the transfer digest; the first key stored stays. An entry
// not yet normalised is refused and keeps no key.
Result<TileTransferKey> guard_worker_transfer(const PackageTileEntry& entry);

}  // namespace quib
