/*
 * Counts the processors the calling thread may run on, names threads, and starts threads whose
 * handle joins them on destruction; start names each thread only after it launches, so its
 * function may begin under the default name.
 */
#include "layer-core/platform/threads.h"

#include <pthread.h>
#include <sched.h>

#include <system_error>

namespace quib {

std::uint32_t usable_processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<std::uint32_t>(count) : 1;
}

void name_thread(std::thread& thread, const std::string& name) {
  pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

std::optional<JoinedThread> JoinedThread::start(const std::string& name, std::function<void()> run) {
  try {
    std::thread thread(std::move(run));
    name_thread(thread, name);
    return JoinedThread(std::move(thread));
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

JoinedThread::~JoinedThread() {
  // A moved-from handle holds no joinable thread, so only the last owner joins.
  if (thread_.joinable()) thread_.join();
}

}  // namespace quib
