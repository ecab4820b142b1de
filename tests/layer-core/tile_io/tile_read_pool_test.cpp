/*
 * Runs the tile read worker pool in a child process and checks it from outside. The check reads
 * the thread names the process lists. Before any push there is no tile-read worker. The first
 * tile_job_push starts eighteen workers named tile-read-0 to tile-read-17, and a second push adds
 * none. Eight threads then read ranges through the shared scheduler and compare every byte.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "layer-core/tile_io/tile_job_queue.h"
#include "layer-core/tile_io/tile_read_request.h"
#include "layer-core/tile_io/tile_read_source.h"
#include "tests/layer-core/memory/budget_with_limit.h"
#include "tests/layer-core/tile_io/tile_read_fakes.h"

namespace quib::tile_read_pool_test {
namespace {

using test::source_byte;
using test::TestRangeReader;

// The names of this process's threads that are tile read workers.
std::multiset<std::string> tile_reader_names() {
  std::multiset<std::string> names;
  // On Linux each thread has a directory under /proc/self/task. Its comm file holds the thread
  // name on one line.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("tile-read-")) names.insert(name);
  }
  return names;
}

// Inside the child only the exit code reaches the parent, so a failed check is printed to stderr
// and returned for the caller to combine.
bool check(bool holds, const char* what) {
  if (!holds) std::fprintf(stderr, "failed: %s\n", what);
  return holds;
}

// Eight threads read 200 ranges of two sources, each in its own order; true when every
// range came back with its own bytes.
bool many_readers_get_their_bytes(const std::shared_ptr<TileReadScheduler>& scheduler) {
  auto reader = std::make_shared<TestRangeReader>();
  std::shared_ptr<TileReadSource> sources[] = {new_tile_read_source(reader, scheduler, 1 << 20),
                                               new_tile_read_source(reader, scheduler, 1 << 20)};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // 37 and 200 share no factor, so each thread visits every k from 0 to 199 exactly once,
        // shifted by 25 per thread. For example, k = 7 reads 521 bytes at offset 3000 from source
        // 1.
        int k = (i * 37 + t * 25) % 200;
        std::uint64_t offset = 1000 * static_cast<std::uint64_t>(k / 2);
        // Lengths run from 500 to 1097 while offsets step by 1000, so neighbouring ranges overlap.
        // Even and odd k share an offset but go to different sources.
        std::uint64_t length = 500 + 3 * static_cast<std::uint64_t>(k);
        Result<OwnedByteRange> range = read_tile_range(*sources[k % 2], offset, length, false, 0);
        bool right = range && range->in_bounds() && range->end - range->start == length;
        for (std::uint64_t j = 0; right && j < length; ++j) right = range->bytes()[j] == source_byte(offset + j);
        if (!right) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  return wrong == 0;
}

int pool_run() {
  auto scheduler = new_tile_read_scheduler(testing::budget_with_limit(std::uint64_t{1} << 30));
  bool ok = check(tile_reader_names().empty(), "no worker before the first push");
  tile_job_push(scheduler);
  std::multiset<std::string> expected;
  for (int n = 0; n < 18; ++n) expected.insert("tile-read-" + std::to_string(n));
  ok &= check(tile_reader_names() == expected, "18 workers named 0 to 17 after the first push");
  tile_job_push(scheduler);
  ok &= check(tile_reader_names() == expected, "no new worker after a second push");
  ok &= check(many_readers_get_their_bytes(scheduler), "every reader got its own bytes");
  return ok ? 0 : 1;
}

// The pool cannot be stopped, so it runs in a child process of its own.
TEST(TileReadPool, StartsEighteenNamedWorkersOnceAndServesManyReaders) {
  // std::_Exit ends the child without running destructors or exit handlers, so the still-running
  // workers are never torn down.
  EXPECT_EXIT(std::_Exit(pool_run()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quib::tile_read_pool_test
