/*
 * Carries one started read's scheduler, key and optional reused buffer from start_read to the end
 * of the read. The reader takes a buffer from it and then calls finish once. finish passes the
 * result to the scheduler and flags it recyclable only when the bytes still sit in the buffer this
 * object handed out.
 */
#include "layer-core/tile_io/tile_read_completion.h"

#include "layer-core/base/invariant.h"
#include "layer-core/tile_io/tile_read_scheduler.h"
#include "layer-core/tile_io/tile_size_class.h"

namespace quib {

TileReadCompletion::TileReadCompletion(std::shared_ptr<TileReadScheduler> scheduler, TileReadKey key,
                                       ReusableBytes reuse)
    : scheduler_(std::move(scheduler)), key_(key), reuse_(std::move(reuse)) {}

TileReadCompletion::~TileReadCompletion() {
  // A moved-from completion and a finished one both hold a null scheduler; any other destruction
  // is an invariant failure.
  require_invariant(scheduler_ == nullptr, "a tile read ended without finishing its completion");
}

ReusableBytes TileReadCompletion::result_buffer() {
  ReusableBytes buffer = reuse_ ? std::move(reuse_)
                                : std::make_shared<std::vector<std::uint8_t>>(tile_size_class(key_.length));
  handed_out_ = buffer.get();
  return buffer;
}

void TileReadCompletion::finish(Result<OwnedByteRange> result) {
  require_invariant(scheduler_ != nullptr, "a tile read finished twice");
  // Compared by address: a result whose bytes live in any other buffer cannot go back to the
  // spares.
  bool recyclable = result && result->buffer.get() == handed_out_;
  std::shared_ptr<TileReadScheduler> scheduler = std::move(scheduler_);
  scheduler_ = nullptr;
  scheduler->complete_read(key_, std::move(result), recyclable);
}

}  // namespace quib
