// Runs a program as its child and writes "<wait status> <peak resident set in KiB>" to file
// descriptor 3. A test process measures its children through this small process: a child
// spawned straight from the test would begin its peak at the test process's own size.
//   peak_rss_launcher PROGRAM [ARGUMENTS...]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kReportDescriptor = 3;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 125;
  pid_t child = fork();
  if (child == 0) {
    close(kReportDescriptor);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  // The child holds the standard streams from here on; their pipes end when it does.
  for (int descriptor = 0; descriptor <= 2; ++descriptor) close(descriptor);
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 125;
  FILE* report = fdopen(kReportDescriptor, "w");
  if (!report) return 125;
  std::fprintf(report, "%d %ld\n", status, usage.ru_maxrss);
  return std::fclose(report) == 0 ? 0 : 125;
}
