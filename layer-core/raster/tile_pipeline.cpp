/*
 * Runs a small pool of encoder threads over cut bands kept in a deque under one mutex. submit adds
 * a band with one empty outcome per tile column, workers claim columns in band order and encode
 * them outside the lock, and next takes outcomes in tile order, freeing each finished band's
 * buffer for take_free_band. The destructor only raises stopping_ and wakes the workers; they are
 * joined when workers_, the last member, is destroyed.
 */
#include "layer-core/raster/tile_pipeline.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "layer-core/raster/tile_block_arena.h"

namespace quib {
namespace {

constexpr char kWorkerCountVariable[] = "QUIB_TILE_WORKERS";
// Each encoder's block buffers stop growing at two huge pages.
constexpr std::size_t kEncoderBufferSpan = std::size_t{4} << 20;

// Any value that is not whole decimal digits from 1 to kMaxTileWorkers, such as "0", "9" or "4x",
// is ignored.
std::optional<std::uint32_t> forced_worker_count() {
  const char* text = std::getenv(kWorkerCountVariable);
  if (text == nullptr) return std::nullopt;
  std::string_view digits(text);
  std::uint32_t count = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (error != std::errc() || end != digits.data() + digits.size() || count < 1 || count > kMaxTileWorkers)
    return std::nullopt;
  return count;
}

}  // namespace

std::uint32_t tile_worker_count() {
  if (std::optional<std::uint32_t> forced = forced_worker_count()) return *forced;
  return std::min(usable_processor_count(), kMaxTileWorkers);
}

TilePipeline::TilePipeline(const PixelDescriptor& descriptor, const TileBandLayout& layout)
    : descriptor_(descriptor), layout_(layout) {}

// A failed thread start ends the loop: with workers = 4 and the third start failing, the pipeline
// runs on two; with none started it returns null.
std::unique_ptr<TilePipeline> TilePipeline::start(std::uint32_t workers, const PixelDescriptor& descriptor,
                                                  const TileBandLayout& layout) {
  auto pipeline = std::make_unique<TilePipeline>(descriptor, layout);
  for (std::uint32_t number = 0; number < workers; ++number) {
    std::optional<JoinedThread> thread = JoinedThread::start("tile-encode-" + std::to_string(number),
                                                             [raw = pipeline.get()] { raw->run_worker(); });
    if (!thread) break;
    pipeline->workers_.push_back(std::move(*thread));
  }
  if (pipeline->workers_.empty()) return nullptr;
  return pipeline;
}

TilePipeline::~TilePipeline() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  work_ready_.notify_all();
}

void TilePipeline::submit(CutBand band) {
  {
    std::lock_guard guard(lock_);
    BandInFlight& added = bands_.emplace_back();
    added.band = std::move(band);
    added.outcomes.resize(layout_.tiles_across());
  }
  work_ready_.notify_all();
}

std::size_t TilePipeline::bands_in_flight() const {
  std::lock_guard guard(lock_);
  return bands_.size();
}

// Called with lock_ held. It scans bands from front to back, so tiles of earlier bands are claimed
// first, and it advances next_to_encode so no two workers claim the same column.
std::optional<std::pair<TilePipeline::BandInFlight*, std::uint32_t>> TilePipeline::claim_tile() {
  for (BandInFlight& band : bands_)
    if (band.next_to_encode < band.outcomes.size()) return std::pair{&band, band.next_to_encode++};
  return std::nullopt;
}

void TilePipeline::run_worker() {
  // Each thread's own copy of a short tile; its blocks come from its own buffers.
  std::vector<std::uint8_t> scratch;
  limit_tile_block_buffers(kEncoderBufferSpan);
  std::unique_lock lock(lock_);
  while (true) {
    std::optional<std::pair<BandInFlight*, std::uint32_t>> claimed;
    // The predicate both checks and claims, so a tile is claimed in the same locked step that ends
    // the wait. Because stopping_ is tested first, no new tile is claimed once stopping begins.
    work_ready_.wait(lock, [&] { return stopping_ || (claimed = claim_tile()); });
    if (stopping_) return;
    auto [band, column] = *claimed;
    lock.unlock();
    // The slot is this tile's alone until its outcome is taken.
    std::span<std::uint8_t> slot = layout_.slot(band->band.bytes, column);
    Result<EncodedTile> encoded =
        encode_raster_tile(descriptor_, slot_tile_samples(slot, band->band.filled, layout_.tile_bytes(), scratch));
    lock.lock();
    // The outcome is stored under the lock, and notify_one wakes the thread waiting in next.
    band->outcomes[column] = std::move(encoded);
    outcome_ready_.notify_one();
  }
}

std::optional<TileOutcome> TilePipeline::next(bool wait) {
  std::unique_lock lock(lock_);
  if (bands_.empty()) return std::nullopt;
  BandInFlight& band = bands_.front();
  // Only the front band's next column is examined, so a ready outcome for a later column waits
  // until every earlier one is taken.
  std::optional<Result<EncodedTile>>& outcome = band.outcomes[band.next_to_take];
  if (wait) outcome_ready_.wait(lock, [&] { return outcome.has_value(); });
  if (!outcome) return std::nullopt;
  TileOutcome taken{{band.next_to_take, band.band.tile_row}, std::move(*outcome)};
  outcome.reset();
  // Once every column is taken, the band's buffer becomes free_band_, replacing any buffer that
  // was not taken back, and the band leaves the deque.
  if (++band.next_to_take == band.outcomes.size()) {
    free_band_ = std::move(band.band.bytes);
    bands_.pop_front();
  }
  return taken;
}

std::optional<std::vector<std::uint8_t>> TilePipeline::take_free_band() {
  std::lock_guard guard(lock_);
  return std::exchange(free_band_, std::nullopt);
}

}  // namespace quib
