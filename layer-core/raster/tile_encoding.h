#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster_storage/owned_byte_range.h"

namespace quib {

// A tile's stored form before it becomes a tile: its LZ4 block, the digest key of the
// block and the block's CRC-32. Made on any thread; takes no identity.
struct EncodedTile {
  OwnedByteRange block;
  TileDigestKey key;
  std::uint32_t crc32 = 0;
};

// Checks bpp × 65536 bytes of samples (only read) and encodes them: byte planes for wide
// samples, the LZ4 block carved from the calling thread's block buffers, its digest key and
// its CRC-32.
Result<EncodedTile> encode_raster_tile(const PixelDescriptor& descriptor, std::span<const std::uint8_t> samples);

// The resident tile of an encoded block: takes the next tile identity; the block's length
// and CRC-32 fill its cell's checksum, so that no later user reads the block for them.
std::shared_ptr<const RasterTile> raster_tile_from_encoded(AuthoredIdentity uuid, const PixelDescriptor& descriptor,
                                                           EncodedTile encoded);

}  // namespace quib
