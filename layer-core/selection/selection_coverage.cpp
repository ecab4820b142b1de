/*
 * Validates coverage rasters and turns their bounded samples into compressed chunks for saving.
 * Each coverage carries atomic flags and once_flags, so validation results, chunk identities and
 * chunk bytes are established once and reused; the two checks set their flags only on success.
 * coverage_chunk_bytes draws its identities from coverage_chunk_identities, and both derive the
 * chunk count from the same bounded words. Only the rows and word columns spanned by the bounds
 * are saved, which is why samples outside them must be zero.
 */
#include "layer-core/selection/selection_coverage.h"

#include <lz4.h>

#include <algorithm>

#include "layer-core/base/invariant.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

struct WordColumns {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
};

// The word columns that hold the bounds' samples; none when the bounds are empty.
WordColumns bounded_word_columns(const SelectionCoverage& coverage) {
  const CoverageBounds& bounds = coverage.bounds();
  if (bounds.x0 >= bounds.x1 || bounds.y0 >= bounds.y1) return {};
  const std::uint64_t per_word = samples_per_word(coverage.depth());
  // Example at U8 (4 samples per word): x0 = 5 and x1 = 10 give first = 1 and end = (10 + 3) / 4 =
  // 3, so words 1 and 2, holding samples 4 to 11, are kept.
  return {bounds.x0 / per_word, (std::uint64_t{bounds.x1} + per_word - 1) / per_word};
}

std::uint64_t bounded_word_count(const SelectionCoverage& coverage) {
  const WordColumns columns = bounded_word_columns(coverage);
  const CoverageBounds& bounds = coverage.bounds();
  if (columns.end == columns.first) return 0;
  // Rows times word columns: the bounds above over 6 rows give 12 words.
  return std::uint64_t{bounds.y1 - bounds.y0} * (columns.end - columns.first);
}

// A word fails at depth U4 when a sample has bit 3 set, or bit 2 with bit 0 or bit 1.
bool quarter_samples_valid(std::uint32_t word) {
  // Example: a sample of 4 (binary 0100) passes, while 5 (0101) and 8 (1000) fail; all eight
  // samples of the word are tested at once.
  return (word & 0x88888888u) == 0 && ((word >> 2) & (word | word >> 1) & 0x11111111u) == 0;
}

// The bits of the word at `column` whose samples lie from x0 up to x1 (exclusive).
std::uint32_t inside_mask(std::uint64_t column, const CoverageBounds& bounds, CoverageDepth depth) {
  const std::uint64_t per_word = samples_per_word(depth);
  const std::uint32_t sample_mask = depth == CoverageDepth::U4 ? 0xFu : 0xFFu;
  const std::uint32_t bits = depth == CoverageDepth::U4 ? 4 : 8;
  std::uint32_t mask = 0;
  // Example at U8 for column 1 with x0 = 5 and x1 = 10: the word holds samples 4 to 7, of which 5
  // to 7 are inside, so the mask is 0xFFFFFF00.
  for (std::uint64_t k = 0; k < per_word; ++k) {
    const std::uint64_t x = column * per_word + k;
    if (x >= bounds.x0 && x < bounds.x1) mask |= sample_mask << (k * bits);
  }
  return mask;
}

bool outside_samples_zero(const SelectionCoverage& coverage) {
  const std::vector<std::uint32_t>& words = *coverage.samples();
  const CoverageBounds& bounds = coverage.bounds();
  const std::uint64_t row_words = words_per_row(coverage.width(), coverage.depth());
  // A mask depends only on its column, so each is computed once and reused for every row.
  std::vector<std::uint32_t> row_masks(row_words);
  for (std::uint64_t column = 0; column < row_words; ++column)
    row_masks[column] = inside_mask(column, bounds, coverage.depth());
  for (std::uint64_t y = 0; y < coverage.height(); ++y) {
    const bool inside_rows = y >= bounds.y0 && y < bounds.y1;
    for (std::uint64_t column = 0; column < row_words; ++column) {
      // Rows outside the bounds must be all zero; inside them, every bit outside the mask must be
      // zero, including padding bits in a row's last word.
      const std::uint32_t outside = inside_rows ? ~row_masks[column] : 0xFFFFFFFFu;
      if (words[y * row_words + column] & outside) return false;
    }
  }
  return true;
}

// Packs one run of words little-endian into a zero-filled chunk buffer and compresses it.
SharedBytes compress_chunk(const std::vector<std::uint32_t>& run) {
  // A last run shorter than 16,384 words is zero-padded, so every chunk decompresses to the full
  // 65,536 bytes (16,384 words of 4 bytes).
  std::vector<std::uint8_t> buffer(kCoverageChunkBytes, 0);
  for (std::size_t i = 0; i < run.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) buffer[4 * i + k] = static_cast<std::uint8_t>(run[i] >> (8 * k));
  constexpr int kSourceBytes = static_cast<int>(kCoverageChunkBytes);
  // LZ4_compressBound sizes the output for the worst case, so a zero return can only come from an
  // LZ4 failure, which the invariant stops.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(LZ4_compressBound(kSourceBytes)));
  const int written = LZ4_compress_default(reinterpret_cast<const char*>(buffer.data()),
                                           reinterpret_cast<char*>(block.data()), kSourceBytes,
                                           static_cast<int>(block.size()));
  require_invariant(written > 0, "coverage chunk compression");
  block.resize(static_cast<std::size_t>(written));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(block));
}

}  // namespace

std::uint32_t samples_per_word(CoverageDepth depth) { return depth == CoverageDepth::U4 ? 8 : 4; }

std::uint64_t words_per_row(std::uint32_t width, CoverageDepth depth) {
  const std::uint64_t per_word = samples_per_word(depth);
  // Rounds up: width 10 at U4 (8 samples per word) gives 2 words per row.
  return (std::uint64_t{width} + per_word - 1) / per_word;
}

Status check_coverage_raster(const SelectionCoverage& coverage) {
  const CoverageBounds& bounds = coverage.bounds();
  const std::vector<std::uint32_t>& words = *coverage.samples();
  // Every row holds words_per_row words, so a 3-row, width-10 U4 raster needs exactly 6 words.
  if (coverage.width() < 1 || coverage.height() < 1 || bounds.x0 > bounds.x1 ||
      bounds.x1 > coverage.width() || bounds.y0 > bounds.y1 || bounds.y1 > coverage.height() ||
      words.size() != coverage.height() * words_per_row(coverage.width(), coverage.depth()))
    return fail(kInvalidSelectionCoverage);
  // Once values_valid is set, the per-word scan is skipped; U8 samples need no value check because
  // any byte is allowed.
  if (coverage.depth() == CoverageDepth::U4 && !coverage.values_valid() &&
      !std::all_of(words.begin(), words.end(), quarter_samples_valid))
    return fail(kInvalidSelectionCoverage);
  // Reached only on success and at either depth, so later calls at U4 skip the word scan.
  coverage.values_valid_.store(true, std::memory_order_release);
  return {};
}

Status check_selection_coverage(const SelectionCoverage& coverage) {
  // An already established coverage returns at once, without any check.
  if (coverage.coverage_valid()) return {};
  TRY(check_coverage_raster(coverage));
  if (coverage.width() > kMaxSourceSide || coverage.height() > kMaxSourceSide)
    return fail(kOversizedSelectionCoverage);
  // This runs after the raster check, so the word vector has the size that the row indexing
  // assumes.
  if (!outside_samples_zero(coverage)) return fail(kCoverageOutsideBounds);
  coverage.coverage_valid_.store(true, std::memory_order_release);
  return {};
}

const std::vector<AuthoredIdentity>& coverage_chunk_identities(const SelectionCoverage& coverage) {
  std::call_once(coverage.identities_once_, [&coverage] {
    const std::uint64_t words = bounded_word_count(coverage);
    // Rounds up: 40,000 bounded words give 3 chunks, and empty bounds give none.
    const std::uint64_t chunks = (words + kCoverageChunkWords - 1) / kCoverageChunkWords;
    for (std::uint64_t i = 0; i < chunks; ++i) coverage.chunk_identities_.push_back(new_random_identity());
  });
  return coverage.chunk_identities_;
}

const std::vector<ContentRef>& coverage_chunk_bytes(const SelectionCoverage& coverage) {
  std::call_once(coverage.chunks_once_, [&coverage] {
    // Identities are settled first, so the n-th finished run always takes identities[n].
    const std::vector<AuthoredIdentity>& identities = coverage_chunk_identities(coverage);
    const std::vector<std::uint32_t>& words = *coverage.samples();
    const std::uint64_t row_words = words_per_row(coverage.width(), coverage.depth());
    require_invariant(words.size() == coverage.height() * row_words, "coverage chunks of a checked raster");
    const WordColumns columns = bounded_word_columns(coverage);
    const CoverageBounds& bounds = coverage.bounds();
    std::vector<std::uint32_t> run;
    run.reserve(kCoverageChunkWords);
    auto finish_run = [&] {
      const AuthoredIdentity& identity = identities[coverage.chunks_.size()];
      coverage.chunks_.push_back(byte_content_with_identity(identity, compress_chunk(run)));
      run.clear();
    };
    // Empty bounds skip the loop, leaving no chunks to match the absence of identities.
    for (std::uint64_t y = bounds.y0; columns.end > columns.first && y < bounds.y1; ++y) {
      for (std::uint64_t column = columns.first; column < columns.end; ++column) {
        run.push_back(words[y * row_words + column]);
        if (run.size() == kCoverageChunkWords) finish_run();
      }
    }
    if (!run.empty()) finish_run();
    // Both counts come from the same bounded words cut into runs of 16,384, so they must agree.
    require_invariant(coverage.chunks_.size() == identities.size(), "one coverage chunk per identity");
    // The flag is released only after every chunk is stored, so a reader that sees it also sees
    // the full chunk list.
    coverage.chunks_ready_.store(true, std::memory_order_release);
  });
  return coverage.chunks_;
}

}  // namespace quib
