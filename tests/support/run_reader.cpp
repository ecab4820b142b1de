/*
 * Runs a program under a launcher that reports the program's wait status and peak resident set.
 * The input is either an open file descriptor or a pipe written by a feeder thread. Standard
 * output and error are collected by polling both pipes until they close. run_program depends on
 * its order: the parent's write ends are closed before draining, and the launcher is reaped before
 * its report is read. Temporary files share one folder per process that is removed at exit. Path
 * helpers resolve fixtures, hostile files and the corpus from build-time directories.
 */
#include "tests/support/run_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <thread>

extern char** environ;

namespace quib::test {
namespace {

void check(bool ok, const char* what) {
  // errno is read here, so check must follow the failing call directly.
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The feeder thread may write into a pipe that the program has already left (it need not read
// its input to the end): that write must end in EPIPE, not kill the test process.
void ignore_broken_pipes() {
  // The static runs the signal call once per process; its result is kept and checked on every
  // call.
  static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  check(ignored, "ignore SIGPIPE");
}

// The program itself starts with the default SIGPIPE action, as from a shell.
struct SpawnAttributes {
  SpawnAttributes() {
    // POSIX_SPAWN_SETSIGDEF resets SIGPIPE to its default in the child; otherwise the ignore set
    // in the test process would carry over through exec.
    posix_spawnattr_init(&value);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&value, &defaults);
    posix_spawnattr_setflags(&value, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  posix_spawnattr_t value;
};

// This test process's folder of temporary files, removed when the process ends.
class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() / ("quib-tests-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps removal from throwing during static destruction.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Reads both pipes until they close, so that neither side blocks on a full pipe.
void drain(int out_fd, int err_fd, ProcessResult& result) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_count = 2;
  char chunk[65536];
  while (open_count > 0) {
    check(poll(fds, 2, -1) >= 0 || errno == EINTR, "poll");
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also trigger a read, so a closed pipe gets read once more to see the 0
      // that retires it. A descriptor of -1 is ignored by poll.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
      // End of file or a read error closes that side; the loop ends when both sides are closed.
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else if (i == 0) {
        result.out.insert(result.out.end(), chunk, chunk + n);
      } else {
        result.err.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }
}

// "<wait status> <peak resident set in KiB>" from the launcher, which has ended.
void read_launcher_report(int descriptor, int& status, long& peak_rss_kib) {
  char text[64] = {};
  // One read is enough because the launcher has already exited, so its short report is complete in
  // the pipe. The zeroed buffer, with one byte held back, gives sscanf a terminated string.
  ssize_t length = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  check(length > 0 && std::sscanf(text, "%d %ld", &status, &peak_rss_kib) == 2, "launcher report");
}

}  // namespace

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const ReaderInput& input) {
  // in_pipe stays {-1, -1} unless the input goes through a pipe.
  int out_pipe[2], err_pipe[2], in_pipe[2] = {-1, -1};
  // O_CLOEXEC keeps these descriptors out of the child; the dup2 actions clear the flag only on
  // descriptors 0 to 3.
  check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
  check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  int stdin_fd;
  if (input.through_pipe) {
    check(pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
    stdin_fd = in_pipe[0];
  } else {
    stdin_fd = ::open(input.file.c_str(), O_RDONLY | O_CLOEXEC);
    check(stdin_fd >= 0, "open input");
    // The offset is set on the open file description that the child inherits, so the child's first
    // read starts there.
    check(lseek(stdin_fd, static_cast<off_t>(input.offset), SEEK_SET) >= 0, "seek input");
  }

  int report_pipe[2];
  check(pipe2(report_pipe, O_CLOEXEC) == 0, "pipe");

  // The program runs under the launcher, which reports its wait status and peak resident set.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // Descriptor 3 carries the launcher's report.
  posix_spawn_file_actions_adddup2(&actions, report_pipe[1], 3);
  std::string launcher = QUIB_PEAK_RSS_LAUNCHER_PATH;
  // The launcher receives the program path and the program's arguments as its own arguments.
  std::vector<char*> argv{launcher.data(), const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // SIGPIPE is ignored before the feeder thread can write.
  ignore_broken_pipes();
  SpawnAttributes attributes;
  pid_t pid;
  int spawned = posix_spawn(&pid, launcher.c_str(), &actions, &attributes.value, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno, so the error is copied into errno for
  // check's message.
  errno = spawned;
  check(spawned == 0, "spawn");
  ::close(stdin_fd);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(report_pipe[1]);

  // Once the parent's write ends are closed, each pipe reaches end of file as soon as the child's
  // side closes it.
  std::thread feeder;
  if (input.through_pipe) {
    // The feeder owns a copy of the file and starts at the offset. A failed write, such as EPIPE
    // after the program stops reading, ends it. Closing the pipe gives the program end of file.
    feeder = std::thread([fd = in_pipe[1], bytes = read_file(input.file), offset = input.offset] {
      std::size_t at = offset;
      while (at < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ProcessResult result;
  // Draining runs while the feeder writes, so neither the input pipe nor the output pipes can fill
  // and stall.
  drain(out_pipe[0], err_pipe[0], result);
  if (feeder.joinable()) feeder.join();
  int launcher_status = 0;
  // The launcher itself must exit with 0; the program's own status comes from the report.
  check(waitpid(pid, &launcher_status, 0) == pid, "waitpid");
  check(WIFEXITED(launcher_status) && WEXITSTATUS(launcher_status) == 0, "launcher");
  int status = 0;
  read_launcher_report(report_pipe[0], status, result.peak_rss_kib);
  // A program ended by a signal gets 128 plus the signal number, as a shell reports it; SIGSEGV
  // (11) gives 139.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

ProcessResult run_reader(const std::vector<std::string>& args, const ReaderInput& input) {
  return run_program(QUIB_READER_PATH, args, input);
}

std::filesystem::path write_temp_file(const std::vector<std::uint8_t>& bytes,
                                      const std::string& name_hint) {
  // The counter and the folder are shared by every call. The counter makes names unique within the
  // process, for example "hostile-0" and then "hostile-1".
  static std::atomic<int> counter{0};
  static const TempFolder folder;
  auto path = folder.path() / (name_hint + "-" + std::to_string(counter++));
  // The stream is a temporary, so it is flushed and closed before the path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path fixture_path(const std::string& relative) {
  return std::filesystem::path(QUIB_FIXTURES_DIR) / relative;
}

std::filesystem::path hostile_file_path(const std::string& name) {
  return std::filesystem::path(QUIB_HOSTILE_FILES_DIR) / name;
}

std::optional<std::filesystem::path> corpus_dir(const std::string& relative) {
  // The corpus is looked up under shared/corpus in the parent of the source directory.
  auto path = std::filesystem::path(QUIB_SOURCE_DIR).parent_path() / "shared" / "corpus" / relative;
  if (std::filesystem::is_directory(path)) return path;
  const char* ci = std::getenv("CI");
  // Outside CI a missing corpus just gives nullopt. With CI=true the test also gets a non-fatal
  // failure, and nullopt is still returned.
  if (ci && std::string_view(ci) == "true") ADD_FAILURE() << "CI needs the corpus " << path;
  return std::nullopt;
}

std::string file_case_name(const std::string& file) {
  std::string name = file;
  for (char& c : name) {
    bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) c = '_';
  }
  return name;
}

}  // namespace quib::test
