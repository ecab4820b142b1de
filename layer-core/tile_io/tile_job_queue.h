#pragma once

#include <memory>

namespace quib {

class TileReadScheduler;

// The process-wide queue of schedulers waiting for a worker. The first push starts the 18
// workers "tile-read-0" to "tile-read-17"; they are never joined and live until the
// process ends.
void tile_job_push(std::shared_ptr<TileReadScheduler> scheduler);
// The next queued scheduler, waiting while there is none.
std::shared_ptr<TileReadScheduler> tile_job_pop();

}  // namespace quib
