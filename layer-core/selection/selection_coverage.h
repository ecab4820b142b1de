#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// 4-bit samples (coverage in quarters, 0 to 4) or 8-bit samples (any value).
enum class CoverageDepth : std::uint8_t { U4 = 0, U8 = 1 };

// The box that holds every nonzero sample; x1 and y1 are exclusive.
struct CoverageBounds {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;

  bool operator==(const CoverageBounds&) const = default;
};

using CoverageWords = std::shared_ptr<const std::vector<std::uint32_t>>;

// The samples of a coverage selection, packed into 32-bit words row after row (sample k
// of a word in bits k·b to k·b + b − 1, each row starting on a new word), with the box of
// its nonzero samples. Immutable and shared; its validity markers and its chunks are
// established at most once, by the first caller that needs them.
class SelectionCoverage {
 public:
  SelectionCoverage(CoverageWords samples, std::uint32_t width, std::uint32_t height,
                    CoverageBounds bounds, CoverageDepth depth)
      : samples_(std::move(samples)), width_(width), height_(height), bounds_(bounds), depth_(depth) {}
  SelectionCoverage(const SelectionCoverage&) = delete;
  SelectionCoverage& operator=(const SelectionCoverage&) = delete;

  const CoverageWords& samples() const { return samples_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  const CoverageBounds& bounds() const { return bounds_; }
  CoverageDepth depth() const { return depth_; }

  // Set once the sample values have passed check_coverage_raster.
  bool values_valid() const { return values_valid_.load(std::memory_order_acquire); }
  // Set once check_selection_coverage has passed.
  bool coverage_valid() const { return coverage_valid_.load(std::memory_order_acquire); }
  // Set once coverage_chunk_bytes has computed the chunks.
  bool chunk_bytes_ready() const { return chunks_ready_.load(std::memory_order_acquire); }

 private:
  friend Status check_coverage_raster(const SelectionCoverage& coverage);
  friend Status check_selection_coverage(const SelectionCoverage& coverage);
  friend const std::vector<AuthoredIdentity>& coverage_chunk_identities(const SelectionCoverage& coverage);
  friend const std::vector<ContentRef>& coverage_chunk_bytes(const SelectionCoverage& coverage);

  CoverageWords samples_;
  std::uint32_t width_;
  std::uint32_t height_;
  CoverageBounds bounds_;
  CoverageDepth depth_;
  mutable std::atomic<bool> values_valid_{false};
  mutable std::atomic<bool> coverage_valid_{false};
  mutable std::once_flag identities_once_;
  mutable std::vector<AuthoredIdentity> chunk_identities_;
  mutable std::once_flag chunks_once_;
  mutable std::vector<ContentRef> chunks_;
  mutable std::atomic<bool> chunks_ready_{false};
};

// Samples per word: 8 at depth U4, 4 at depth U8.
std::uint32_t samples_per_word(CoverageDepth depth);
// Words per row: ceil(width / samples per word).
std::uint64_t words_per_row(std::uint32_t width, CoverageDepth depth);

// Words packed into one chunk, and the bytes a chunk holds before compression.
inline constexpr std::uint64_t kCoverageChunkWords = 16384;
inline constexpr std::size_t kCoverageChunkBytes = 65536;

inline constexpr char kInvalidSelectionCoverage[] = "Invalid selection coverage";
inline constexpr char kOversizedSelectionCoverage[] = "Oversized selection coverage";
inline constexpr char kCoverageOutsideBounds[] = "Selection bounds omit coverage or row padding is nonzero";

// A nonzero extent, bounds inside it, one word count per row and (at depth U4, until
// established once) every 4-bit sample, padding included, at most 4.
Status check_coverage_raster(const SelectionCoverage& coverage);

// check_coverage_raster, sides of at most 131,072 and zero samples outside the bounds,
// row padding included; established once.
Status check_selection_coverage(const SelectionCoverage& coverage);

// One new random identity per chunk, drawn on first use and kept: a coverage keeps the same
// chunk identities however often it is saved.
const std::vector<AuthoredIdentity>& coverage_chunk_identities(const SelectionCoverage& coverage);

// The words of the bounds' rows and word columns, cut into runs of 16,384 words; each run
// little-endian in a zero-filled 65,536-byte buffer compressed as one LZ4 block, a byte
// content under its chunk identity. Computed on first use and kept. The coverage must
// have passed check_coverage_raster.
const std::vector<ContentRef>& coverage_chunk_bytes(const SelectionCoverage& coverage);

}  // namespace quib
