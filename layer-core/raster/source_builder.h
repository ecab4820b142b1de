#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/tile_band.h"

namespace quib {

class TilePipeline;
struct EncodedTile;

// The row sink behind a decoded source: rows come one at a time from the top; every 256
// rows, and at the last row, the band is cut into tiles whose stored size is charged
// against the byte limit. Used by one thread; a builder that failed is simply released.
//
// With encoder threads, a cut band's tiles are encoded on them while the next band fills,
// at most two bands at a time; their outcomes are committed on the builder's thread in tile
// order (identities, charge, limit), at every push that finds them ready, and waited for at
// the cut of the band after next, at the last row and at the finish. A failure committed
// late is the outcome the builder owed at its cut: every later call gives it, and a builder
// released with bands not committed commits them first and, when one fails, leaves that
// failure for `take_undelivered_source_refusal`.
class SourceBuilder {
 public:
  SourceBuilder(SourceBuilder&&) noexcept;
  SourceBuilder& operator=(SourceBuilder&&) = delete;
  ~SourceBuilder();

  // Unit None at creation; carried into the finished source.
  ImageResolution resolution;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t rows_pushed() const { return rows_pushed_; }
  // The stored bytes of the tiles committed so far.
  std::uint64_t charged_bytes() const { return charged_bytes_; }

  friend Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                                  ColorDescription description, std::uint64_t byte_limit,
                                                  std::uint32_t tile_workers);
  friend Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row);
  friend Result<DecodedSource> finish_source(SourceBuilder&& builder);

 private:
  SourceBuilder(std::uint32_t width, std::uint32_t height, ColorDescription description,
                std::uint64_t byte_limit, std::uint32_t tile_workers);
  Status reserve_band();
  Status cut_band();
  Status encode_band(std::uint32_t tile_row, std::size_t filled);
  Status hand_over_band(std::uint32_t tile_row, std::size_t filled);
  // Commits outcomes while more than `bands_left` bands are in flight; without `wait`, only
  // those that are ready.
  Status commit_outcomes(std::size_t bands_left, bool wait);
  Status add_tile(TilePosition position, Result<EncodedTile> encoded);
  // Keeps a failed commit as the failure every later call gives.
  Status remember(Status committed);
  // Every band in flight committed; the failure owed, if any.
  Status settle();
  // The builder's own refusal, unless a band in flight fails first.
  Status refuse(std::string text);

  // The rows pushed since the last cut, laid out as the band's tiles. Taken when the first
  // row of a band arrives, for min(256, height) rows.
  std::vector<std::uint8_t> band_;
  ColorDescription description_;
  PixelDescriptor tile_descriptor_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t bytes_per_pixel_;
  TileBandLayout layout_;
  TileMap tiles_;
  std::uint64_t charged_bytes_ = 0;
  std::uint64_t byte_limit_;
  std::uint32_t rows_pushed_ = 0;
  std::uint32_t tile_workers_;
  // Started at the first cut when there are workers and tiles enough for them.
  std::unique_ptr<TilePipeline> pipeline_;
  // The first failed commit.
  std::optional<std::string> failure_;
};

inline constexpr char kDecodedSourceExceedsBudget[] = "Decoded source exceeds the memory budget";

// A builder with encoder threads as `tile_worker_count` gives.
Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit);
// A builder with up to `tile_workers` encoder threads (1: none); results never depend on it.
Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit,
                                         std::uint32_t tile_workers);
// One row of width pixels from the left, in the description's pixel layout.
Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row);
// Checks that every row arrived and validates the source.
Result<DecodedSource> finish_source(SourceBuilder&& builder);

// The failure that a builder released on this thread committed too late to give from a call
// (the first one since the last take), and clears it. Whoever runs an importer takes it
// after the import: it stands in for the importer's result, as the builder would have
// refused at its cut before the importer went on.
std::optional<std::string> take_undelivered_source_refusal();

}  // namespace quib
