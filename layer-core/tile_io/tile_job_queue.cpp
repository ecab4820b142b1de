/*
 * Keeps one process-wide FIFO of schedulers that have work, and a fixed pool of detached threads
 * that drain it. tile_job_push starts the pool on first use through the once flag, appends under
 * the mutex and wakes one worker. Each worker then loops for ever: it blocks in tile_job_pop until
 * the deque holds a scheduler, takes the front and runs one job on it.
 */
#include "layer-core/tile_io/tile_job_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "layer-core/base/invariant.h"
#include "layer-core/platform/threads.h"
#include "layer-core/tile_io/tile_read_scheduler.h"

namespace quib {
namespace {

constexpr int kTileReaders = 18;

struct TileJobQueue {
  std::mutex lock;
  std::condition_variable ready;
  std::deque<std::shared_ptr<TileReadScheduler>> jobs;
  std::once_flag started;
};

// Never destroyed: the workers wait on it until the process ends.
TileJobQueue& job_queue() {
  static TileJobQueue& queue = *new TileJobQueue;
  return queue;
}

[[noreturn]] void tile_reader_loop() {
  while (true) {
    std::shared_ptr<TileReadScheduler> scheduler = tile_job_pop();
    run_tile_job(scheduler);
  }
}

void spawn_tile_readers() {
  for (int number = 0; number < kTileReaders; ++number) {
    try {
      std::thread worker(tile_reader_loop);
      name_thread(worker, "tile-read-" + std::to_string(number));
      worker.detach();
    } catch (const std::system_error&) {
      // A worker thread that cannot be created ends in an invariant failure, not in a pool with
      // fewer workers.
      invariant_failed("tile read worker");
    }
  }
}

}  // namespace

void tile_job_push(std::shared_ptr<TileReadScheduler> scheduler) {
  TileJobQueue& queue = job_queue();
  // Concurrent first pushes block in call_once until the single spawn has returned, so every push
  // sees the workers started.
  std::call_once(queue.started, spawn_tile_readers);
  {
    std::lock_guard guard(queue.lock);
    queue.jobs.push_back(std::move(scheduler));
  }
  // Notified after the guard is released. One wake per push is enough because each pop takes
  // exactly one scheduler.
  queue.ready.notify_one();
}

std::shared_ptr<TileReadScheduler> tile_job_pop() {
  TileJobQueue& queue = job_queue();
  std::unique_lock lock(queue.lock);
  // The predicate form rechecks the deque after every wakeup, which covers spurious wakeups and a
  // job already taken by another worker.
  queue.ready.wait(lock, [&queue] { return !queue.jobs.empty(); });
  std::shared_ptr<TileReadScheduler> scheduler = std::move(queue.jobs.front());
  queue.jobs.pop_front();
  return scheduler;
}

}  // namespace quib
