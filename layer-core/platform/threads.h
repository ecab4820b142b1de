#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace quib {

// The number of processors the process may run on (its affinity mask), at least 1.
std::uint32_t usable_processor_count();

// Gives the thread the name the system shows for it (at most 15 bytes are kept).
void name_thread(std::thread& thread, const std::string& name);

// A thread that runs one function and is joined when its handle is released, so that it
// never outlives its owner.
class JoinedThread {
 public:
  // Starts `run` on a new thread that the system shows as `name` (at most 15 bytes kept);
  // none when the system refuses another thread.
  static std::optional<JoinedThread> start(const std::string& name, std::function<void()> run);

  JoinedThread(JoinedThread&&) = default;
  JoinedThread& operator=(JoinedThread&&) = delete;
  ~JoinedThread();

 private:
  explicit JoinedThread(std::thread thread) : thread_(std::move(thread)) {}

  std::thread thread_;
};

}  // namespace quib
