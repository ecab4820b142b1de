#pragma once

// The reader as a child process, for the benchmarks that time it whole: standard input a
// photo's file, standard output and error files, its peak resident set measured through the
// tests' small launcher (a child spawned straight from the benchmark would begin its peak at
// the benchmark's own size). The launcher's path is QUIB_PEAK_RSS_LAUNCHER_PATH.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quib::bench {

inline constexpr double kMiB = 1024.0 * 1024.0;

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::ranges::sort(values);
  std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One run of a reader as a child process.
struct ReaderRun {
  double wall = 0;
  double peak_rss_bytes = 0;
  std::uint64_t reply_bytes = 0;
  // The reader's exit code; -1 when it did not exit by itself.
  int exit_code = -1;
  // The reply's first byte, -1 for an empty reply.
  int status_byte = -1;
  std::string error_text{};
};

// The files of the reader's runs on one photo, removed with this object.
class ReaderFiles {
 public:
  explicit ReaderFiles(const std::filesystem::path& photo) : input_(photo.string()) { name_files(); }

  // The photo's bytes are written to a file of their own.
  explicit ReaderFiles(const std::vector<std::uint8_t>& photo) {
    name_files();
    input_ = base_ + ".photo";
    owned_input_ = true;
    std::ofstream(input_, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()),
                                                  static_cast<std::streamsize>(photo.size()));
  }

  ~ReaderFiles() {
    for (const std::string& path : {output_, error_, report_}) std::filesystem::remove(path);
    if (owned_input_) std::filesystem::remove(input_);
  }
  ReaderFiles(const ReaderFiles&) = delete;
  ReaderFiles& operator=(const ReaderFiles&) = delete;

  // Runs the reader with ample limits: the run is bounded by the photo, not by its arguments.
  ReaderRun run(const std::string& reader) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, error_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 3, report_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string launcher = QUIB_PEAK_RSS_LAUNCHER_PATH;
    std::vector<std::string> arguments = {launcher, reader, "17179869184", "17179869184", "131072"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + launcher + ": " + std::strerror(spawned));
    int launched = 0;
    if (waitpid(pid, &launched, 0) != pid) throw std::runtime_error("waitpid failed");
    ReaderRun run{.wall = seconds_since(start)};
    int status = -1;
    long peak_kib = 0;
    std::ifstream(report_) >> status >> peak_kib;
    if (launched == 0 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    run.peak_rss_bytes = static_cast<double>(peak_kib) * 1024;
    run.reply_bytes = std::filesystem::file_size(output_);
    run.status_byte = std::ifstream(output_, std::ios::binary).get();
    std::ifstream error(error_);
    run.error_text.assign(std::istreambuf_iterator<char>(error), std::istreambuf_iterator<char>());
    return run;
  }

 private:
  void name_files() {
    static std::atomic<int> made = 0;
    base_ = (std::filesystem::temp_directory_path() /
             ("quib_reader_bench_" + std::to_string(getpid()) + "_" + std::to_string(made++)))
                .string();
    output_ = base_ + ".reply";
    error_ = base_ + ".err";
    report_ = base_ + ".rss";
  }

  std::string base_, input_, output_, error_, report_;
  bool owned_input_ = false;
};

}  // namespace quib::bench
