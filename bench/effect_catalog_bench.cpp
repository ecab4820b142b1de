#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/effect_catalogs/effect_catalog_check.h"
#include "layer-core/effect_model/texture_catalog.h"

// Loading the built-in catalogues from the embedded resource table, as every photo does
// once: the whole first use in a fresh process, the same load repeated in one process,
// and its stages (reading each package, checking each catalogue). The program is its own
// fresh process: started with --first-use it loads the catalogues once and reports the
// CPU time and page faults that took, and the whole child's CPU time is read when it
// ends. The same is reported for two reference children (an empty window, and touching
// fresh pages), so that what the machine charges for a new process and for a fresh page
// can be told apart from the load.
namespace {

using namespace quib;

// The texture catalogue that the filter package's texture values resolve against: the one
// loaded in the same iteration, so that every iteration builds both catalogues in full.
class LoadedTextures final : public TextureCatalog {
 public:
  const EffectProgramRef* find_program(std::string_view id) const override {
    const EffectDefinition* definition = find_catalog_entry(catalog, id);
    return definition ? &definition->program : nullptr;
  }
  EffectCatalog catalog;
};

LoadedTextures loaded_textures;

const TextureCatalog& loaded_texture_access() { return loaded_textures; }

void load_both_catalogues() {
  loaded_textures.catalog = load_effect_catalog(builtin_resource_table(), "textures.json");
  install_texture_catalog(loaded_texture_access);
  benchmark::DoNotOptimize(load_effect_catalog(builtin_resource_table(), "manifest.json"));
}

// The time the calling thread has run: on a busy machine a process may wait for a core,
// which is not the cost of the load.
std::int64_t cpu_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// What a child started from this program does in its timed window. Besides the first use
// of the catalogues, two references show what the process costs on this machine: a
// window with nothing in it (the whole child is then only its start and exit) and a
// window that maps and touches as many fresh pages as the first use faults in.
constexpr char kFirstUseArgument[] = "--first-use";
constexpr char kNothingArgument[] = "--nothing";
constexpr char kTouchPagesArgument[] = "--touch-pages";

bool is_child_window(std::string_view argument) {
  return argument == kFirstUseArgument || argument == kNothingArgument ||
         argument == kTouchPagesArgument;
}

void touch_fresh_pages(long count) {
  const long page = sysconf(_SC_PAGESIZE);
  void* memory = mmap(nullptr, static_cast<std::size_t>(count * page), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) std::exit(1);
  auto* bytes = static_cast<volatile char*>(memory);
  for (long i = 0; i < count; ++i) bytes[i * page] = 1;
}

// The child's side: runs its window and writes the CPU time it took, in nanoseconds, and
// the page faults it took.
int report_window(int argc, char** argv) {
  const std::string_view what = argv[1];
  const long faults = minor_faults();
  const std::int64_t start = cpu_nanoseconds();
  if (what == kFirstUseArgument)
    benchmark::DoNotOptimize(&builtin_filter_catalog());
  else if (what == kTouchPagesArgument && argc == 3)
    touch_fresh_pages(std::strtol(argv[2], nullptr, 10));
  else if (what != kNothingArgument)
    return 1;
  const std::int64_t spent = cpu_nanoseconds() - start;
  std::printf("%lld %ld\n", static_cast<long long>(spent), minor_faults() - faults);
  return 0;
}

struct ChildFigures {
  double window_seconds = 0;
  double window_faults = 0;
  // The whole child: start, window and exit.
  double process_seconds = 0;
};

double seconds_of(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; }

// Starts this program again with the window's arguments and reads what it reports.
std::optional<ChildFigures> run_child(std::vector<std::string> window) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::string program = "/proc/self/exe";
  std::vector<char*> arguments = {program.data()};
  for (std::string& argument : window) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  pid_t child = 0;
  const bool started =
      posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  char text[64] = {};
  const ssize_t length = started ? read(pipe_ends[0], text, sizeof text - 1) : -1;
  close(pipe_ends[0]);
  int status = 0;
  rusage usage{};
  if (!started || wait4(child, &status, 0, &usage) != child || status != 0 || length <= 0)
    return std::nullopt;
  ChildFigures figures;
  char* rest = nullptr;
  figures.window_seconds = std::strtod(text, &rest) * 1e-9;
  figures.window_faults = std::strtod(rest, nullptr);
  figures.process_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  return figures;
}

// Each iteration is a new process; the iteration time is its window's CPU time.
void measure_fresh_processes(benchmark::State& state, const std::vector<std::string>& window) {
  double faults = 0;
  double process_seconds = 0;
  for (auto _ : state) {
    std::optional<ChildFigures> figures = run_child(window);
    if (!figures) {
      state.SkipWithError("the child process did not report its figures");
      return;
    }
    state.SetIterationTime(figures->window_seconds);
    faults += figures->window_faults;
    process_seconds += figures->process_seconds;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["faults"] = faults / runs;
  state.counters["process_ms"] = process_seconds / runs * 1e3;
}

constexpr int kFreshProcesses = 50;

void BM_FirstUseInFreshProcess(benchmark::State& state) {
  measure_fresh_processes(state, {kFirstUseArgument});
}
BENCHMARK(BM_FirstUseInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFreshProcesses);

void BM_NothingInFreshProcess(benchmark::State& state) {
  measure_fresh_processes(state, {kNothingArgument});
}
BENCHMARK(BM_NothingInFreshProcess)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFreshProcesses);

// The argument: how many fresh pages; about as many as the first use faults in.
void BM_TouchPagesInFreshProcess(benchmark::State& state) {
  measure_fresh_processes(state, {kTouchPagesArgument, std::to_string(state.range(0))});
}
BENCHMARK(BM_TouchPagesInFreshProcess)
    ->Arg(90)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFreshProcesses);

void BM_LoadBothCatalogues(benchmark::State& state) {
  for (auto _ : state) load_both_catalogues();
}
BENCHMARK(BM_LoadBothCatalogues)->Unit(benchmark::kMillisecond);

std::span<const std::uint8_t> package_text(std::string_view name) {
  return std::ranges::find(builtin_resource_table(), name, &BuiltinResource::name)->contents;
}

void BM_ReadPackage(benchmark::State& state, std::string_view name) {
  load_both_catalogues();
  std::span<const std::uint8_t> text = package_text(name);
  for (auto _ : state) benchmark::DoNotOptimize(read_effect_package(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ReadPackage, filters, "manifest.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadPackage, textures, "textures.json")->Unit(benchmark::kMillisecond);

void BM_CheckCatalogue(benchmark::State& state, std::string_view name) {
  load_both_catalogues();
  EffectCatalog catalog = load_effect_catalog(builtin_resource_table(), name);
  for (auto _ : state) benchmark::DoNotOptimize(check_effect_catalog(catalog));
}
BENCHMARK_CAPTURE(BM_CheckCatalogue, filters, "manifest.json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckCatalogue, textures, "textures.json")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && is_child_window(argv[1])) return report_window(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
