/*
 * Encodes 256 × 256 tiles into their stored form and back, builds resident tiles and compares
 * them. Encoding checks the descriptor, the exact sample count and float samples, splits samples
 * wider than 8 bits into byte planes, compresses the block and records its digest key and CRC-32.
 * Decoding reverses these steps, and loading adds the expected-digest check and records failures
 * in the tile's storage cell.
 */
#include "layer-core/raster/raster_tile.h"

#include <atomic>

#include "layer-core/base/crc32.h"
#include "layer-core/color/hdr_samples.h"
#include "layer-core/raster/byte_planes.h"
#include "layer-core/raster/identity_counter.h"
#include "layer-core/raster/tile_block.h"
#include "layer-core/raster/tile_encoding.h"
#include "layer-core/raster_storage/transfer_key_guard.h"

namespace quib {
namespace {

// Starts at 1, like the content counter, so 0 is never handed out as a tile identity.
std::atomic<std::uint64_t> tile_counter{1};

std::size_t tile_sample_bytes(const PixelDescriptor& descriptor) {
  // Bytes per pixel times 65536; a 4-byte pixel gives 262144 bytes.
  return std::size_t{bytes_per_pixel(descriptor)} * kTilePixels;
}

bool has_byte_planes(const PixelDescriptor& descriptor) {
  // Samples wider than a byte are split into byte planes before compression; 8-bit samples are
  // compressed as they are.
  return descriptor.bits_per_channel > 8;
}

Result<OwnedByteRange> stored_form(const PixelDescriptor& descriptor, std::span<const std::uint8_t> samples) {
  if (!has_byte_planes(descriptor)) return compress_tile_block(samples);
  // Reused from tile to tile: a fresh buffer per tile costs more than the split itself.
  thread_local std::vector<std::uint8_t> planes(kMaxRawTileBytes);
  // Only the first samples.size() bytes of the per-thread buffer are used, and the split
  // overwrites them.
  std::span<std::uint8_t> planed = std::span(planes).first(samples.size());
  split_byte_planes(samples, bytes_per_pixel(descriptor), planed);
  return compress_tile_block(planed);
}

}  // namespace

std::uint64_t next_raster_tile_id() {
  return take_counter_identity(tile_counter, "Raster tile identity exhausted");
}

Sha256Digest raster_tile_digest(const PixelDescriptor& descriptor,
                                std::span<const std::uint8_t> bytes) {
  std::string text;
  write_pixel_descriptor_json(descriptor, text);
  Sha256 sha;
  sha.update(text);
  sha.update(bytes);
  return sha.finish();
}

Result<EncodedTile> encode_raster_tile(const PixelDescriptor& descriptor, std::span<const std::uint8_t> samples) {
  if (!pixel_descriptor_supported(descriptor)) return fail(kUnsupportedRasterPixels);
  if (samples.size() != tile_sample_bytes(descriptor)) return fail(kInvalidRasterTileByteCount);
  TRY(check_float_samples(descriptor, samples));
  OwnedByteRange block = TRY(stored_form(descriptor, samples));
  // This key hashes the descriptor text with the stored block, whereas the expected digest checked
  // in raster_tile_load hashes the decoded samples.
  TileDigestKey key{raster_tile_digest(descriptor, block.bytes())};
  std::uint32_t crc32 = crc32_of(block.bytes());
  return EncodedTile{std::move(block), key, crc32};
}

std::shared_ptr<const RasterTile> raster_tile_from_encoded(AuthoredIdentity uuid, const PixelDescriptor& descriptor,
                                                           EncodedTile encoded) {
  OwnedByteRange& block = encoded.block;
  std::uint64_t length = block.end - block.start;
  auto tile = std::make_shared<RasterTile>();
  tile->uuid = uuid;
  tile->tile_id = next_raster_tile_id();
  tile->storage = new_resident_tile_cell(std::move(block.buffer), block.start, length);
  // The CRC-32 from encoding goes into the new cell's integrity cache together with the block's
  // length.
  tile->storage->integrity.checksum.set(StoredChecksum{length, encoded.crc32});
  tile->compare_key = encoded.key;
  tile->descriptor = descriptor;
  return tile;
}

Result<std::shared_ptr<const RasterTile>> raster_tile_new(AuthoredIdentity uuid,
                                                          const PixelDescriptor& descriptor,
                                                          std::span<const std::uint8_t> samples) {
  EncodedTile encoded = TRY(encode_raster_tile(descriptor, samples));
  return raster_tile_from_encoded(uuid, descriptor, std::move(encoded));
}

Result<std::vector<std::uint8_t>> raster_tile_decode(const PixelDescriptor& descriptor,
                                                     std::span<const std::uint8_t> stored) {
  if (!pixel_descriptor_supported(descriptor)) return fail(kUnsupportedRasterPixels);
  std::vector<std::uint8_t> raw = TRY(decompress_tile_block(stored, tile_sample_bytes(descriptor)));
  if (!has_byte_planes(descriptor)) return raw;
  std::vector<std::uint8_t> samples(raw.size());
  unshuffle_tile_bytes(raw, bytes_per_pixel(descriptor), samples);
  // Float samples are checked on the way out as they were on the way in.
  TRY(check_float_samples(descriptor, samples));
  return samples;
}

Result<std::vector<std::uint8_t>> raster_tile_load(const RasterTile& tile,
                                                   std::span<const std::uint8_t> stored) {
  Result<std::vector<std::uint8_t>> samples = raster_tile_decode(tile.descriptor, stored);
  // The caller gets the failure that record_tile_failure reports as in force for the cell, which
  // need not be this decode's own error.
  if (!samples) return fail(record_tile_failure(*tile.storage, std::move(samples).error()));
  if (tile.expected_digest) {
    Sha256Digest digest = raster_tile_digest(tile.descriptor, *samples);
    if (digest != *tile.expected_digest)
      return fail(record_tile_failure(*tile.storage, kRasterTileIntegrityCheckFailed));
    // Only a passing check sets the verified digest; a tile without an expected digest never gets
    // one.
    tile.verified_digest.set(digest);
  }
  return samples;
}

std::optional<TileCompareKey> tile_comparison_key(const RasterTile& tile) {
  // A key set at creation wins; an unset key falls back to the package entry's transfer key, and a
  // tile with neither has no key.
  if (!std::holds_alternative<UnsetTileKey>(tile.compare_key)) return tile.compare_key;
  // A package tile's key is its transfer key, made once from its package entry.
  const std::shared_ptr<const PackageTileEntry>& entry = tile.storage->package_entry();
  if (!entry) return std::nullopt;
  return package_transfer_key(*entry);
}

bool raster_tile_eq(const RasterTile& a, const RasterTile& b) {
  if (a.descriptor != b.descriptor) return false;
  // Descriptors must match first; a shared tile identity then settles equality without looking at
  // keys.
  if (a.tile_id == b.tile_id) return true;
  std::optional<TileCompareKey> key_a = tile_comparison_key(a);
  std::optional<TileCompareKey> key_b = tile_comparison_key(b);
  // Two distinct tiles are never equal when either one lacks a comparison key.
  return key_a && key_b && *key_a == *key_b;
}

}  // namespace quib
