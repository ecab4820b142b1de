/*
 * Creates tile read sources and ties each one to the scheduler it shares. Each construction draws
 * a fresh id from a process-wide atomic counter and installs the worker transfer guard. Reads go
 * to read_tile_range with the source itself, so the request code can reach its reader, scheduler,
 * id and length. Destruction tells the scheduler the source was released.
 */
#include "layer-core/tile_io/tile_read_source.h"

#include "layer-core/raster/identity_counter.h"
#include "layer-core/raster_storage/transfer_key_guard.h"
#include "layer-core/tile_io/tile_read_request.h"
#include "layer-core/tile_io/tile_transfer.h"

namespace quib {
namespace {

std::uint64_t next_source_id() {
  // Shared by every source in the process and starting at 1; the text is what
  // take_counter_identity reports once no identity is left.
  static std::atomic<std::uint64_t> counter{1};
  return take_counter_identity(counter, "tile read source identity exhausted");
}

}  // namespace

TileReadSource::TileReadSource(std::shared_ptr<const TileRangeReader> reader,
                               std::shared_ptr<TileReadScheduler> scheduler, std::uint64_t source_len)
    : reader_(std::move(reader)), scheduler_(std::move(scheduler)), source_id_(next_source_id()), source_len_(source_len) {
  // Package tiles are only ever made with a read source for their package, so their
  // comparisons find the guard in place.
  install_transfer_key_guard(&guard_worker_transfer);
}

// Copying is deleted and no move is declared, so each source reports its release once, to the
// scheduler it was made with.
TileReadSource::~TileReadSource() { scheduler_->source_released(); }

Result<OwnedByteRange> TileReadSource::read_range(std::uint64_t offset, std::uint64_t length, bool session_store,
                                                  std::uint32_t check_value) const {
  // Passing *this lets the read path use the reader, scheduler, id, length and idle mark of this
  // very source.
  return read_tile_range(*this, offset, length, session_store, check_value);
}

std::shared_ptr<TileReadSource> new_tile_read_source(std::shared_ptr<const TileRangeReader> reader,
                                                     std::shared_ptr<TileReadScheduler> scheduler,
                                                     std::uint64_t source_len) {
  return std::make_shared<TileReadSource>(std::move(reader), std::move(scheduler), source_len);
}

}  // namespace quib
