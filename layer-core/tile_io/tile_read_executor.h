#pragma once

#include <memory>

namespace quib {

class TileReadScheduler;

// Runs a scheduler's jobs instead of the process worker pool: given a queued scheduler, it
// calls run_tile_job on it, at once or later, on any thread.
class TileReadExecutor {
 public:
  virtual ~TileReadExecutor() = default;
  virtual void execute(std::shared_ptr<TileReadScheduler> scheduler) = 0;
};

}  // namespace quib
