/*
 * Answers questions about one tile's stored bytes from a copy of the cell's state taken under its
 * lock, so no read runs while the lock is held. Failures are looked up on two levels, first the
 * cell's own and then its package backing's. tile_owned_bytes checks both before it slices
 * resident bytes, reads from the session store or reads a package range.
 */
#include "layer-core/raster_storage/tile_storage_cell.h"

namespace quib {
namespace {

// The tile's part of a resident buffer; none when it reaches past the buffer.
std::optional<std::span<const std::uint8_t>> resident_part(const ResidentStorage& resident) {
  return shared_bytes_part(resident.buffer, resident.offset, resident.length);
}

}  // namespace

std::shared_ptr<const TileStorageCell> new_resident_tile_cell(SharedBytes block) {
  std::uint64_t stored_len = block->size();
  return std::make_shared<const TileStorageCell>(ResidentStorage(std::move(block)), stored_len);
}

std::shared_ptr<const TileStorageCell> new_resident_tile_cell(SharedBytes buffer, std::uint64_t offset,
                                                              std::uint64_t length) {
  return std::make_shared<const TileStorageCell>(ResidentStorage(std::move(buffer), offset, length), length);
}

TileStorageState lock_tile_storage(const TileStorageCell& cell) {
  std::lock_guard guard(cell.lock_);
  return cell.state_;
}

std::uint64_t tile_stored_len(const TileStorageCell& cell) {
  TileStorageState state = lock_tile_storage(cell);
  // Session-store and backed cells report 0 whatever stored_len_ holds.
  return std::holds_alternative<ResidentStorage>(state) ? cell.stored_len() : 0;
}

std::optional<std::span<const std::uint8_t>> tile_resident_bytes(const TileStorageCell& cell) {
  TileStorageState state = lock_tile_storage(cell);
  const auto* resident = std::get_if<ResidentStorage>(&state);
  if (!resident) return std::nullopt;
  // The cell keeps its own reference to the buffer.
  return resident_part(*resident);
}

std::string record_tile_failure(const TileStorageCell& cell, std::string text) {
  // The cell's own record is set first. The backing receives the text in force, which may be an
  // earlier failure rather than `text`.
  std::string in_force = cell.failure_.set(std::move(text));
  TileStorageState state = lock_tile_storage(cell);
  if (const auto* backed = std::get_if<BackedStorage>(&state))
    record_backing_failure(*backed->backing, in_force);
  return in_force;
}

std::optional<std::string> tile_storage_failure(const TileStorageCell& cell) {
  if (const std::string* failure = cell.failure_.get()) return *failure;
  TileStorageState state = lock_tile_storage(cell);
  if (const auto* backed = std::get_if<BackedStorage>(&state)) return backing_failure(*backed->backing);
  return std::nullopt;
}

namespace {

Result<OwnedByteRange> read_session_tile(const SessionTileRecord& record) {
  std::shared_ptr<const SessionTileLocation> location = lock_session_store(record);
  // The copied location keeps its source alive for the whole read, which runs outside the record's
  // lock.
  return location->source->read_range(location->offset, record.stored_len(), true, record.check_value());
}

Result<OwnedByteRange> read_backed_tile(const BackedStorage& backed) {
  // Once a backing has failed, every later read returns its recorded failure without touching the
  // source.
  if (std::optional<std::string> failure = backing_failure(*backed.backing)) return fail(std::move(*failure));
  return backed.source->read_range(backed.entry->range_offset, backed.entry->range_length, false, 0);
}

}  // namespace

Result<OwnedByteRange> tile_owned_bytes(const TileStorageCell& cell) {
  if (std::optional<std::string> failure = tile_storage_failure(cell)) return fail(std::move(*failure));
  TileStorageState state = lock_tile_storage(cell);
  if (const auto* session = std::get_if<SessionStoreStorage>(&state)) return read_session_tile(*session->record);
  if (const auto* backed = std::get_if<BackedStorage>(&state)) return read_backed_tile(*backed);
  const ResidentStorage& resident = std::get<ResidentStorage>(state);
  std::optional<std::span<const std::uint8_t>> part = resident_part(resident);
  // stored_len may be smaller than the part: a 100-byte part with stored_len 80 gives offset to
  // offset + 80. A part reaching past the buffer, or shorter than stored_len, fails.
  if (!part || cell.stored_len() > part->size()) return fail(kInvalidOwnedByteRange);
  return OwnedByteRange{resident.buffer, resident.offset, resident.offset + cell.stored_len(), nullptr};
}

}  // namespace quib
