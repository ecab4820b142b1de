/*
 * Checks that usable_processor_count follows the calling thread's affinity mask, and that
 * releasing a JoinedThread handle waits for its thread to finish.
 */
#include "layer-core/platform/threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>

namespace quib::threads_test {
namespace {

TEST(Threads, CountsTheProcessorsOfTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(usable_processor_count(), static_cast<std::uint32_t>(CPU_COUNT(&all)));
  // Pinned to one processor, the count follows.
  std::uint32_t pinned = 0;
  // sched_setaffinity with pid 0 changes only the calling thread, so this thread narrows its own
  // mask to the first allowed processor while the test's main thread keeps its mask.
  std::optional<JoinedThread> thread = JoinedThread::start("pinned", [&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = usable_processor_count();
  });
  ASSERT_TRUE(thread);
  // Releasing the handle waits for the thread, so pinned is written before it is read; if pinning
  // fails, pinned stays 0 and the check fails.
  thread.reset();
  EXPECT_EQ(pinned, 1u);
}

TEST(Threads, ReleasingTheHandleWaitsForTheThread) {
  std::atomic<bool> finished{false};
  {
    std::optional<JoinedThread> thread = JoinedThread::start("slow", [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
    ASSERT_TRUE(thread);
  }
  // finished can only be true here if leaving the scope waited out the 50 ms sleep.
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace quib::threads_test
