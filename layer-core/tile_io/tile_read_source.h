#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "layer-core/raster_storage/tile_byte_source.h"
#include "layer-core/tile_io/tile_range_reader.h"
#include "layer-core/tile_io/tile_read_scheduler.h"

namespace quib {

// The byte source of one session store or stored package as the tile read service sees it:
// its reader, the scheduler it shares, its idle mark and its readable length. Its reads are
// bounded, merged and cached by the scheduler; when the last reference goes, the scheduler
// evicts what it cached for it.
class TileReadSource final : public TileByteSource, public std::enable_shared_from_this<TileReadSource> {
 public:
  TileReadSource(std::shared_ptr<const TileRangeReader> reader, std::shared_ptr<TileReadScheduler> scheduler,
                 std::uint64_t source_len);
  TileReadSource(const TileReadSource&) = delete;
  TileReadSource& operator=(const TileReadSource&) = delete;
  ~TileReadSource() override;

  Result<OwnedByteRange> read_range(std::uint64_t offset, std::uint64_t length, bool session_store,
                                    std::uint32_t check_value) const override;

  const TileRangeReader& reader() const { return *reader_; }
  const std::shared_ptr<TileReadScheduler>& scheduler() const { return scheduler_; }
  std::uint64_t source_id() const { return source_id_; }
  std::uint64_t source_len() const { return source_len_; }
  // Set by the source's maker when it stops using the source actively; every new request
  // clears it, and a trim drops the source's finished results while it is set.
  const std::shared_ptr<std::atomic<bool>>& idle_mark() const { return idle_mark_; }

 private:
  std::shared_ptr<const TileRangeReader> reader_;
  std::shared_ptr<TileReadScheduler> scheduler_;
  std::shared_ptr<std::atomic<bool>> idle_mark_ = std::make_shared<std::atomic<bool>>(false);
  std::uint64_t source_id_;
  std::uint64_t source_len_;
};

// A source with a new process-wide source id.
std::shared_ptr<TileReadSource> new_tile_read_source(std::shared_ptr<const TileRangeReader> reader,
                                                     std::shared_ptr<TileReadScheduler> scheduler,
                                                     std::uint64_t source_len);

}  // namespace quib
