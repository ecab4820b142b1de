#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/raster_storage/owned_byte_range.h"
#include "layer-core/tile_io/tile_read_key.h"

namespace quib {

class TileReadScheduler;

// A byte buffer the cache may fill again once its result is evicted.
using ReusableBytes = std::shared_ptr<std::vector<std::uint8_t>>;

// The end of one started read: the reader finishes it exactly once with the bytes or a
// failure text, which the scheduler stores in the read's entry before waking its waiters.
class TileReadCompletion {
 public:
  TileReadCompletion(std::shared_ptr<TileReadScheduler> scheduler, TileReadKey key, ReusableBytes reuse);
  TileReadCompletion(TileReadCompletion&& other) noexcept = default;
  TileReadCompletion& operator=(TileReadCompletion&&) = delete;
  // A read that is never finished would leave its waiters asleep for ever.
  ~TileReadCompletion();

  // A buffer of the range's size class to read into: the one the cache handed over for
  // reuse, else a new one. A result in this buffer can be recycled after eviction.
  ReusableBytes result_buffer();
  void finish(Result<OwnedByteRange> result);

 private:
  std::shared_ptr<TileReadScheduler> scheduler_;
  TileReadKey key_;
  ReusableBytes reuse_;
  const std::vector<std::uint8_t>* handed_out_ = nullptr;
};

}  // namespace quib
