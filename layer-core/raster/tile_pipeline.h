#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/platform/threads.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/tile_encoding.h"
#include "layer-core/raster/tile_band.h"

namespace quib {

// The most encoder threads a source builder starts.
inline constexpr std::uint32_t kMaxTileWorkers = 8;

// Encoder threads for a new source builder: as many as processors the process may run on,
// at most 8; 1 means none. The environment variable QUIB_TILE_WORKERS, a hook for tests,
// sets the count (1 to 8) whatever the processors: results never depend on it.
std::uint32_t tile_worker_count();

// A band handed to the encoders: its buffer in the layout of `TileBandLayout`, its tile row
// and how many bytes of each slot hold rows.
struct CutBand {
  std::vector<std::uint8_t> bytes;
  std::uint32_t tile_row = 0;
  std::size_t filled = 0;
};

// What the encoders made of one tile.
struct TileOutcome {
  TilePosition position;
  Result<EncodedTile> encoded;
};

// A small pool of threads that encode the tiles of cut bands (compression, digest and
// CRC-32 of each block, the blocks carved from each thread's own buffers) while the thread
// that feeds it decodes on. Outcomes are taken in tile order: band by band, left to right.
// Releasing the pipeline stops its threads after the tile each one is encoding and joins
// them; outcomes not taken are dropped with their blocks.
class TilePipeline {
 public:
  // Up to `workers` threads; none when the system gives not even one.
  static std::unique_ptr<TilePipeline> start(std::uint32_t workers, const PixelDescriptor& descriptor,
                                             const TileBandLayout& layout);
  TilePipeline(const PixelDescriptor& descriptor, const TileBandLayout& layout);
  TilePipeline(const TilePipeline&) = delete;
  TilePipeline& operator=(const TilePipeline&) = delete;
  ~TilePipeline();

  // The band's buffer stays the pipeline's until all its outcomes are taken.
  void submit(CutBand band);
  // Bands whose outcomes are not all taken yet.
  std::size_t bands_in_flight() const;
  // The next outcome in tile order; none when nothing is in flight, or, without `wait`,
  // when the next one is not ready.
  std::optional<TileOutcome> next(bool wait);
  // The buffer of a band whose outcomes were all taken, for the next band to fill.
  std::optional<std::vector<std::uint8_t>> take_free_band();

 private:
  struct BandInFlight {
    CutBand band;
    std::vector<std::optional<Result<EncodedTile>>> outcomes;
    std::uint32_t next_to_encode = 0;
    std::uint32_t next_to_take = 0;
  };

  void run_worker();
  // A tile waiting for an encoder: its band and column; none when all are taken.
  std::optional<std::pair<BandInFlight*, std::uint32_t>> claim_tile();

  PixelDescriptor descriptor_;
  TileBandLayout layout_;
  mutable std::mutex lock_;
  // Workers wait for tiles, the feeding thread for outcomes.
  std::condition_variable work_ready_;
  std::condition_variable outcome_ready_;
  std::deque<BandInFlight> bands_;
  std::optional<std::vector<std::uint8_t>> free_band_;
  bool stopping_ = false;
  // Last, so that the threads are joined before the state they use goes.
  std::vector<JoinedThread> workers_;
};

}  // namespace quib
