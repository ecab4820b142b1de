/*
 * Gives package tiles their transfer identity: a SHA-256 over the tile record's compact JSON text,
 * and a key cached once per entry.
 */
#include "layer-core/tile_io/tile_transfer.h"

#include <vector>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_resources/tile_record.h"

namespace quib {

Result<Sha256Digest> tile_transfer_digest(const RasterTileRecord& record) {
  PackageJson json = TRY(tile_record_json(record.descriptor, record.bytes, record.crc32));
  std::vector<std::uint8_t> text = write_package_json(json);
  Sha256 digest;
  digest.update(text);
  return digest.finish();
}

Result<TileTransferKey> guard_worker_transfer(const PackageTileEntry& entry) {
  // An entry that already holds a key returns it at once, without testing normalisation or
  // recomputing the digest.
  if (const TileTransferKey* key = entry.transfer_key.get()) return *key;
  const StoredChecksum* normalized = entry.normalized.get();
  if (!normalized) return fail(kNormalizationBeforeTransfer);
  // The digest covers the normalised length and CRC-32, not the bytes as first stored.
  Sha256Digest digest = TRY(tile_transfer_digest({normalized->length, normalized->crc32, entry.descriptor}));
  return entry.transfer_key.set(
      TileTransferKey{normalized->crc32, entry.range_offset, normalized->length, entry.identity, digest});
}

}  // namespace quib
