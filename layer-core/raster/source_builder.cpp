#include "layer-core/raster/source_builder.h"

#include <algorithm>
#include <new>

#include "layer-core/base/checked_math.h"
#include "layer-core/platform/memory_pages.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/tile_pipeline.h"

namespace quib {
namespace {

// A second band is taken for the encoders only up to this size; a wider band is encoded by
// them while its builder waits.
constexpr std::size_t kLargestSecondBand = std::size_t{64} << 20;

thread_local std::optional<std::string> undelivered_refusal;

}  // namespace

SourceBuilder::SourceBuilder(std::uint32_t width, std::uint32_t height, ColorDescription description,
                             std::uint64_t byte_limit, std::uint32_t tile_workers)
    : description_(std::move(description)),
      tile_descriptor_(source_tile_descriptor(description_)),
      width_(width),
      height_(height),
      bytes_per_pixel_(source_bytes_per_pixel(description_)),
      layout_(width, bytes_per_pixel_, std::min(height, kTileSide)),
      byte_limit_(byte_limit),
      tile_workers_(tile_workers) {}

SourceBuilder::SourceBuilder(SourceBuilder&&) noexcept = default;

SourceBuilder::~SourceBuilder() {
  if (!pipeline_ || failure_) return;
  // The owner stopped before the builder's last cut was committed: what the builder owed at
  // that cut stands in for whatever stopped the owner.
  Status owed = settle();
  if (!owed && !undelivered_refusal) undelivered_refusal = owed.error();
}

Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit) {
  return new_source_builder(width, height, std::move(description), byte_limit, tile_worker_count());
}

Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit,
                                         std::uint32_t tile_workers) {
  if (!source_size_supported(width, height)) return fail(kUnsupportedSourceDimensions);
  return SourceBuilder(width, height, std::move(description), byte_limit, tile_workers);
}

std::optional<std::string> take_undelivered_source_refusal() {
  return std::exchange(undelivered_refusal, std::nullopt);
}

// The band is taken when the first row has been decoded, so that a picture that never
// delivers a row takes no memory for it, and a short one only what its rows need. A band
// whose tiles are all encoded is filled again.
Status SourceBuilder::reserve_band() {
  if (pipeline_) {
    if (std::optional<std::vector<std::uint8_t>> free = pipeline_->take_free_band()) {
      band_ = std::move(*free);
      return {};
    }
  }
  try {
    std::size_t size = layout_.band_bytes();
    band_.reserve(size);
    // Huge pages are asked for before the first touch: the band of a wide photo spans megabytes.
    advise_huge_pages(band_.data(), size);
    band_.resize(size);
  } catch (const std::bad_alloc&) {
    return fail("Source row-band allocation failed");
  }
  return {};
}

Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row) {
  if (builder.failure_) return fail(*builder.failure_);
  if (builder.rows_pushed_ == builder.height_ ||
      row.size() != std::size_t{builder.width_} * builder.bytes_per_pixel_)
    return builder.refuse("Invalid decoded source row");
  TRY(builder.commit_outcomes(0, false));
  if (builder.band_.empty()) {
    if (Status reserved = builder.reserve_band(); !reserved) return builder.refuse(reserved.error());
  }
  builder.layout_.place_row(builder.band_, builder.rows_pushed_ % kTileSide, row);
  ++builder.rows_pushed_;
  if (builder.rows_pushed_ % kTileSide != 0 && builder.rows_pushed_ != builder.height_) return {};
  return builder.cut_band();
}

// A band of 256 rows holds whole tiles; the rows of a picture shorter than a tile are copied
// into one tile buffer whose rows below the picture stay zero.
Status SourceBuilder::cut_band() {
  std::uint32_t tile_row = (rows_pushed_ - 1) / kTileSide;
  std::size_t filled = (rows_pushed_ - std::size_t{tile_row} * kTileSide) * layout_.tile_row_bytes();
  // Encoders serve only where there are two tiles or more to share at a time.
  std::uint32_t tiles_at_once = layout_.tiles_across() * std::min(tiles_for_side(height_), 2u);
  if (!pipeline_ && tile_workers_ > 1 && tiles_at_once > 1)
    pipeline_ = TilePipeline::start(std::min(tile_workers_, tiles_at_once), tile_descriptor_, layout_);
  if (pipeline_) return hand_over_band(tile_row, filled);
  return encode_band(tile_row, filled);
}

// The band's tiles encoded here, one after the other.
Status SourceBuilder::encode_band(std::uint32_t tile_row, std::size_t filled) {
  std::vector<std::uint8_t> scratch;
  for (std::uint32_t column = 0; column < layout_.tiles_across(); ++column) {
    std::span<const std::uint8_t> samples =
        slot_tile_samples(layout_.slot(band_, column), filled, layout_.tile_bytes(), scratch);
    TRY(remember(add_tile({column, tile_row}, encode_raster_tile(tile_descriptor_, samples))));
  }
  return {};
}

// The band goes to the encoders while the next one fills; the band before it must be
// committed first, so that at most two are held. The last band is waited for here, as is a
// band too wide to take a second of.
Status SourceBuilder::hand_over_band(std::uint32_t tile_row, std::size_t filled) {
  pipeline_->submit({std::exchange(band_, {}), tile_row, filled});
  if (rows_pushed_ == height_ || layout_.band_bytes() > kLargestSecondBand) return settle();
  TRY(commit_outcomes(1, true));
  return commit_outcomes(0, false);
}

Status SourceBuilder::commit_outcomes(std::size_t bands_left, bool wait) {
  while (pipeline_ && pipeline_->bands_in_flight() > bands_left) {
    std::optional<TileOutcome> outcome = pipeline_->next(wait);
    if (!outcome) break;
    TRY(remember(add_tile(outcome->position, std::move(outcome->encoded))));
  }
  return {};
}

Status SourceBuilder::remember(Status committed) {
  if (!committed) failure_ = committed.error();
  return committed;
}

// The tile takes its identities here, on the builder's thread and in tile order.
Status SourceBuilder::add_tile(TilePosition position, Result<EncodedTile> encoded) {
  if (!encoded) return fail(std::move(encoded).error());
  std::shared_ptr<const RasterTile> tile =
      raster_tile_from_encoded(new_random_identity(), tile_descriptor_, std::move(*encoded));
  charged_bytes_ = saturating_add(charged_bytes_, tile_stored_len(*tile->storage));
  if (charged_bytes_ > byte_limit_) return fail(kDecodedSourceExceedsBudget);
  tiles_.emplace(position, std::move(tile));
  return {};
}

Status SourceBuilder::settle() {
  if (failure_) return fail(*failure_);
  return commit_outcomes(0, true);
}

Status SourceBuilder::refuse(std::string text) {
  TRY(settle());
  return fail(std::move(text));
}

Result<DecodedSource> finish_source(SourceBuilder&& builder) {
  SourceBuilder consumed = std::move(builder);
  TRY(consumed.settle());
  consumed.pipeline_.reset();
  if (consumed.rows_pushed_ != consumed.height_) return fail("Source decoding is incomplete");
  DecodedSource source{std::move(consumed.description_), consumed.width_, consumed.height_,
                       std::move(consumed.tiles_), consumed.resolution};
  TRY(validate_decoded_source(source));
  return source;
}

}  // namespace quib
