#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "layer-core/effects/builtin_catalogs.h"
#include "layer-core/effects/effect_catalog.h"
#include "layer-core/effects/effect_catalog_check.h"
#include "layer-core/effects/texture_catalog.h"

// Loading the built-in catalogues from the embedded resource table, as every photo does
// once: the whole first use in a fresh process, the same load repeated in one process,
// and its stages (reading each package, checking each catalogue). The program is its own
// fresh process: started with --first-use it loads the catalogues once and reports.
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

constexpr char kFirstUseArgument[] = "--first-use";

// The child's side: asks for the filter catalogue, which builds both catalogues, and
// writes the CPU time that took, in nanoseconds.
int report_first_use() {
  std::int64_t start = cpu_nanoseconds();
  benchmark::DoNotOptimize(&builtin_filter_catalog());
  std::printf("%lld\n", static_cast<long long>(cpu_nanoseconds() - start));
  return 0;
}

// The CPU time of the first use in a new process started from this program; process
// start and exit are not timed.
std::optional<double> first_use_seconds() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  char program[] = "/proc/self/exe";
  char argument[sizeof kFirstUseArgument];
  std::memcpy(argument, kFirstUseArgument, sizeof kFirstUseArgument);
  char* arguments[] = {program, argument, nullptr};
  pid_t child = 0;
  const bool started = posix_spawn(&child, program, &actions, nullptr, arguments, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  char text[32] = {};
  const ssize_t length = started ? read(pipe_ends[0], text, sizeof text - 1) : -1;
  close(pipe_ends[0]);
  int status = 0;
  if (!started || waitpid(child, &status, 0) != child || status != 0 || length <= 0) return std::nullopt;
  return std::strtod(text, nullptr) * 1e-9;
}

void BM_FirstUseInFreshProcess(benchmark::State& state) {
  for (auto _ : state) {
    std::optional<double> seconds = first_use_seconds();
    if (!seconds) {
      state.SkipWithError("the child process did not report its time");
      break;
    }
    state.SetIterationTime(*seconds);
  }
}
BENCHMARK(BM_FirstUseInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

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
  if (argc == 2 && std::strcmp(argv[1], kFirstUseArgument) == 0) return report_first_use();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
