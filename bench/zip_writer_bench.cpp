// Writing a package whose tile pack is one 200 MB stored member, through the pack
// reader, the ZIP writer and the 8192-byte buffered writer into a sink that drops the
// bytes, against zlib's CRC-32 alone over the same bytes in the same iterations.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <memory>
#include <vector>

#include "layer-core/io/buffered_writer.h"
#include "layer-core/package_save/pack_reader.h"
#include "layer-core/package_save/package_archive.h"

namespace quib {
namespace {

constexpr std::size_t kPackBytes = 200'000'000;

std::uint32_t crc32_of(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

class NullSink final : public OutputFile {
 public:
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return bytes.size();
  }
};

PackagePlan stored_pack_plan(const SharedBytes& pack) {
  PackagePlan plan;
  std::string manifest = R"({"format":"quib.canvas","version":1})";
  plan.manifest =
      std::make_shared<const std::vector<std::uint8_t>>(manifest.begin(), manifest.end());
  // One resident byte content stored as held, as a selection coverage chunk is.
  PackSegment segment{.owner = coverage_chunk_owner(new_byte_content(pack).content)};
  segment.stored_length = pack->size();
  segment.crc32 = crc32_of(*pack);
  plan.segments.push_back(std::move(segment));
  plan.pack_length = pack->size();
  plan.pack_crc32 = plan.segments.front().crc32;
  return plan;
}

void BM_WriteStoredPack(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(kPackBytes);
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  auto pack = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  PackagePlan plan = stored_pack_plan(pack);
  CancelFlag cancel;
  double writer_seconds = 0;
  double crc_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    BufferedWriter output(std::make_unique<NullSink>());
    PackReader reader = new_pack_reader(plan, cancel);
    Status written = write_package_archive(plan, output, cancel, reader);
    auto middle = std::chrono::steady_clock::now();
    std::uint32_t crc = crc32_of(*pack);
    auto end = std::chrono::steady_clock::now();
    if (!written || crc != plan.pack_crc32) state.SkipWithError("the package was not written");
    double writer = std::chrono::duration<double>(middle - start).count();
    writer_seconds += writer;
    crc_seconds += std::chrono::duration<double>(end - middle).count();
    state.SetIterationTime(writer);
  }
  double megabytes =
      static_cast<double>(kPackBytes) * static_cast<double>(state.iterations()) / 1e6;
  state.counters["writer_MB/s"] = megabytes / writer_seconds;
  state.counters["crc32_MB/s"] = megabytes / crc_seconds;
  state.counters["writer/crc32"] = writer_seconds / crc_seconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(kPackBytes) * state.iterations());
}

BENCHMARK(BM_WriteStoredPack)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quib
