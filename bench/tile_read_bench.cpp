/*
 * Benchmarks the tile read service against a 64 MiB synthetic package held in memory.
 * CopyingReader serves every range by copying package bytes into the buffer its completion
 * provides, and new_source wires it into a read scheduler whose memory budget uses a 1 GiB ceiling
 * override. The cached benchmark holds its first read so later reads repeat it, while the
 * new-range benchmark steps each thread's offsets so successive reads ask for different ranges.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "layer-core/memory/memory_budget.h"
#include "layer-core/tile_io/tile_read_completion.h"
#include "layer-core/tile_io/tile_read_request.h"
#include "layer-core/tile_io/tile_read_source.h"
#include "layer-core/tile_io/tile_transfer.h"

// The tile read service over an in-memory package: a read served from the cache, a read
// that copies a new 64 KiB range into a buffer (inline on the waiting thread, and from eight
// threads with the worker pool), and the transfer digest of one tile record.

namespace quib {
namespace {

constexpr std::uint64_t kRangeBytes = 65536;
constexpr std::uint64_t kPackageBytes = 64 << 20;

const std::vector<std::uint8_t>& package_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> made(kPackageBytes);
    for (std::size_t i = 0; i < made.size(); ++i) made[i] = static_cast<std::uint8_t>(i * 131);
    return made;
  }();
  return bytes;
}

class CopyingReader final : public TileRangeReader {
 public:
  TileResultBounds result_bounds(std::uint64_t, std::uint64_t length) const override {
    return {length, length, false};
  }
  std::uint64_t result_size(std::uint64_t, std::uint64_t length) const override { return length; }
  void start_read(std::uint64_t offset, std::uint64_t length, bool, std::uint32_t,
                  TileReadCompletion completion) const override {
    ReusableBytes buffer = completion.result_buffer();
    // Relies on offset + length lying inside the package; the benchmarks keep offsets at or below
    // kPackageBytes − kRangeBytes.
    std::memcpy(buffer->data(), package_bytes().data() + offset, length);
    completion.finish(OwnedByteRange{buffer, 0, length, nullptr});
  }
};

std::shared_ptr<TileReadSource> new_source() {
  // Builds the static package here, so no timed read pays for filling 64 MiB.
  benchmark::DoNotOptimize(package_bytes().data());
  MemoryProbe probe;
  probe.ceiling_override = std::uint64_t{1} << 30;
  auto scheduler = new_tile_read_scheduler(create_memory_budget(probe));
  return new_tile_read_source(std::make_shared<const CopyingReader>(), scheduler, kPackageBytes);
}

void BM_CachedRangeRead(benchmark::State& state) {
  std::shared_ptr<TileReadSource> source = new_source();
  // Held for the whole loop, so every timed read asks for a range already read once.
  OwnedByteRange kept = read_tile_range(*source, 0, kRangeBytes, false, 0).value();
  for (auto _ : state) benchmark::DoNotOptimize(read_tile_range(*source, 0, kRangeBytes, false, 0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRangeBytes));
}
BENCHMARK(BM_CachedRangeRead);

void BM_NewRangeRead(benchmark::State& state) {
  static std::shared_ptr<TileReadSource> source;
  // Other threads read the pointer only after the library's barrier at the start of the loop.
  if (state.thread_index() == 0) source = new_source();
  std::uint64_t slots = kPackageBytes / kRangeBytes;
  std::uint64_t next = static_cast<std::uint64_t>(state.thread_index());
  for (auto _ : state) {
    // With 1024 slots, next 0..1023 gives offsets 0, 65536, …; next 1024 restarts at offset 1, so
    // each pass is shifted by one byte.
    std::uint64_t offset = (next % slots) * kRangeBytes + next / slots;
    next += static_cast<std::uint64_t>(state.threads());
    // The modulo keeps offset + 64 KiB inside the package: for example 1023 × 65536 + 1 becomes 1.
    benchmark::DoNotOptimize(read_tile_range(*source, offset % (kPackageBytes - kRangeBytes), kRangeBytes, false, 0));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRangeBytes));
}
BENCHMARK(BM_NewRangeRead)->Threads(1)->Threads(8)->UseRealTime();

void BM_TileTransferDigest(benchmark::State& state) {
  RasterTileRecord record{123'456, 0xDEADBEEF, {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 8}};
  for (auto _ : state) benchmark::DoNotOptimize(tile_transfer_digest(record));
}
BENCHMARK(BM_TileTransferDigest);

}  // namespace
}  // namespace quib
