#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "layer-core/base/once_cell.h"
#include "layer-core/base/result.h"
#include "layer-core/base/shared_bytes.h"
#include "layer-core/raster_storage/backing_failure_record.h"
#include "layer-core/raster_storage/owned_byte_range.h"
#include "layer-core/raster_storage/package_tile_entry.h"
#include "layer-core/raster_storage/resource_integrity.h"
#include "layer-core/raster_storage/session_tile_record.h"
#include "layer-core/raster_storage/tile_byte_source.h"

namespace quib {

// Where a tile's stored bytes are. The state is fixed when the cell is made.
struct ResidentStorage {
  // The whole buffer is the tile's.
  explicit ResidentStorage(SharedBytes whole) : buffer(std::move(whole)) {}
  // The tile's part is `length` bytes from `offset`; other tiles' blocks may share the buffer.
  ResidentStorage(SharedBytes shared, std::uint64_t part_offset, std::uint64_t part_length)
      : buffer(std::move(shared)), offset(part_offset), length(part_length) {}

  // The first stored_len bytes of the tile's part are the stored tile.
  SharedBytes buffer;
  std::uint64_t offset = 0;
  // None: the part runs to the buffer's end.
  std::optional<std::uint64_t> length;
};
struct SessionStoreStorage {
  std::shared_ptr<const SessionTileRecord> record;
};
struct BackedStorage {
  // The failure record of the package the tile is read from.
  std::shared_ptr<BackingFailureRecord> backing;
  std::shared_ptr<const PackageTileEntry> entry;
  // The package's tile read source, which the tile's range is read from.
  std::shared_ptr<const TileByteSource> source;
};
using TileStorageState = std::variant<ResidentStorage, SessionStoreStorage, BackedStorage>;

// The shared, locked storage of one tile's stored bytes (its LZ4 block).
class TileStorageCell {
 public:
  TileStorageCell(TileStorageState state, std::uint64_t stored_len,
                  std::shared_ptr<const PackageTileEntry> package_entry = nullptr)
      : state_(std::move(state)),
        stored_len_(stored_len),
        package_entry_(std::move(package_entry)) {}
  TileStorageCell(const TileStorageCell&) = delete;
  TileStorageCell& operator=(const TileStorageCell&) = delete;

  // The checksum and digest of the stored bytes, filled at most once by the package writer.
  ResourceIntegrity integrity;

  std::uint64_t stored_len() const { return stored_len_; }
  const std::shared_ptr<const PackageTileEntry>& package_entry() const { return package_entry_; }

  friend TileStorageState lock_tile_storage(const TileStorageCell& cell);
  friend std::string record_tile_failure(const TileStorageCell& cell, std::string text);
  friend std::optional<std::string> tile_storage_failure(const TileStorageCell& cell);

 private:
  mutable std::mutex lock_;
  TileStorageState state_;
  // The first failure recorded for the tile.
  OnceCell<std::string> failure_;
  std::uint64_t stored_len_;
  std::shared_ptr<const PackageTileEntry> package_entry_;
};

// A resident cell holding the whole block: its stored length is the block's length.
std::shared_ptr<const TileStorageCell> new_resident_tile_cell(SharedBytes block);

// A resident cell whose block is `length` bytes of `buffer` from `offset`, the rest of the
// buffer holding other tiles' blocks.
std::shared_ptr<const TileStorageCell> new_resident_tile_cell(SharedBytes buffer, std::uint64_t offset,
                                                              std::uint64_t length);

// A copy of the cell's state, its payload shared once more.
TileStorageState lock_tile_storage(const TileStorageCell& cell);

// The stored byte count of a resident cell; 0 for the other states.
std::uint64_t tile_stored_len(const TileStorageCell& cell);

// The tile's whole part of its resident buffer (not only the stored bytes); none when not
// resident, or when the part does not lie inside the buffer. The buffer lives as long as
// the cell.
std::optional<std::span<const std::uint8_t>> tile_resident_bytes(const TileStorageCell& cell);

// Records the failure unless one is recorded already (the first stays), passes the failure
// in force on to the backing of a backed cell, and returns it.
std::string record_tile_failure(const TileStorageCell& cell, std::string text);

// The failure in force: the cell's own, else that of its backing.
std::optional<std::string> tile_storage_failure(const TileStorageCell& cell);

inline constexpr char kInvalidOwnedByteRange[] = "Invalid owned byte range";

// The stored bytes: a range of the resident buffer without copying, or the bounded read of
// a session-store or backed tile through its tile read source; the failure in force when
// there is one.
Result<OwnedByteRange> tile_owned_bytes(const TileStorageCell& cell);

}  // namespace quib
