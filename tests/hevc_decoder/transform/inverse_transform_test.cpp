/*
 * Checks inverse_transform_block against a direct restatement of the HEVC inverse transform.
 * naive_inverse computes the two matrix stages with 64-bit sums. block_of packs coefficients into
 * a ResidualBlock with the extents the residual decoder would set, and transformed runs the
 * decoder's routine and cuts the result back to size × size. coefficients draws random,
 * low-frequency, saturated or single-coefficient inputs from a seeded generator, so a failure
 * repeats with the same values. The tests compare each size from 4 to 32 at three bit depths,
 * DC-only blocks against hand-traced flat values, and cases where the DST flag or the last
 * position decides the transform.
 */
#include "hevc_decoder/transform/inverse_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "hevc_decoder/tables/transform_matrix.h"

namespace quib::hevc::inverse_transform_test {
namespace {

// Saturates to the signed 16-bit range; taking int64 keeps the matrix sums from wrapping before
// they are clipped.
std::int64_t clip16(std::int64_t value) { return std::clamp<std::int64_t>(value, -32768, 32767); }

// H.265 8.6.4.2 as plain matrix products: each column through the N-point matrix with
// the intermediate clip, then each row, then the bit-depth shift and the 16-bit clip.
std::vector<std::int16_t> naive_inverse(const std::vector<std::int16_t>& c, int size, unsigned bit_depth, bool dst) {
  // The N-point DCT uses every (32 / N)-th row of the 32-point matrix, e.g. for N = 8 row j is
  // kTransMatrix[4j]; the DST reads its own matrix directly, so callers pass dst only with size 4.
  auto m = [&](int j, int i) -> std::int64_t { return dst ? kDstMatrix[j][i] : kTransMatrix[j * (32 / size)][i]; };
  std::vector<std::int64_t> g(size * size);
  // First stage: each column x goes through the matrix, with coefficient row j weighting output
  // row y; the fixed shift of 7 with rounding 64 follows, then the clip.
  for (int x = 0; x < size; ++x) {
    for (int y = 0; y < size; ++y) {
      std::int64_t e = 0;
      for (int j = 0; j < size; ++j) e += m(j, y) * c[j * size + x];
      g[y * size + x] = clip16((e + 64) >> 7);
    }
  }
  std::vector<std::int16_t> r(size * size);
  // 12 for 8 bits, 10 for 10 bits, 8 for 12 bits; the rounding term is half of 1 << shift.
  const int shift = 20 - static_cast<int>(bit_depth);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::int64_t sum = 0;
      for (int j = 0; j < size; ++j) sum += m(j, x) * g[y * size + j];
      r[y * size + x] = static_cast<std::int16_t>(clip16((sum + (std::int64_t(1) << (shift - 1))) >> shift));
    }
  }
  return r;
}

// A block holding `c`, with the extents the residual decoder would give: the nonzero
// columns and rows rounded up to whole 4 × 4 sub-blocks, and the last position.
ResidualBlock block_of(const std::vector<std::int16_t>& c, int log2_size) {
  // The loops run in raster order, so the last nonzero coefficient met is recorded, e.g. with
  // nonzero (0, 0) and (0, 1) the last position is X 0, Y 1.
  const int size = 1 << log2_size;
  ResidualBlock block;
  block.log2TrafoSize = static_cast<std::uint8_t>(log2_size);
  int columns = 0, rows = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      block.coefficients[y * size + x] = c[y * size + x];
      if (c[y * size + x] == 0) continue;
      columns = std::max(columns, x + 1);
      rows = std::max(rows, y + 1);
      block.LastSignificantCoeffX = static_cast<std::uint32_t>(x);
      block.LastSignificantCoeffY = static_cast<std::uint32_t>(y);
    }
  }
  // Rounds up to a multiple of 4: 5 columns give 8, 4 stay 4, and an all-zero block gives 0.
  block.column_end = static_cast<std::uint8_t>((columns + 3) & ~3);
  block.row_end = static_cast<std::uint8_t>((rows + 3) & ~3);
  return block;
}

// The transform works in place on the block; only the first size × size entries, the part block_of
// filled, are returned.
std::vector<std::int16_t> transformed(const std::vector<std::int16_t>& c, int log2_size, unsigned bit_depth, bool dst) {
  ResidualBlock block = block_of(c, log2_size);
  inverse_transform_block(block, bit_depth, dst);
  const int size = 1 << log2_size;
  return std::vector<std::int16_t>(block.coefficients.begin(), block.coefficients.begin() + size * size);
}

// Random levels everywhere, random levels only in a top-left corner, every coefficient at an int16
// extreme to drive both clips, or one lone coefficient.
enum class Content { Full, LowFrequency, Extreme, SingleCoefficient };

std::vector<std::int16_t> coefficients(Content content, int size, std::mt19937& random) {
  std::vector<std::int16_t> c(size * size, 0);
  std::uniform_int_distribution<int> level(-3000, 3000);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      switch (content) {
        case Content::Full:
          c[y * size + x] = static_cast<std::int16_t>(level(random));
          break;
        case Content::LowFrequency:
          // Five columns by three rows: column_end rounds up to 8 while row_end becomes 4 on the
          // larger sizes; on size 4 it fills rows 0 to 2.
          if (x < 5 && y < 3) c[y * size + x] = static_cast<std::int16_t>(level(random));
          break;
        case Content::Extreme:
          c[y * size + x] = coin(random) ? 32767 : -32768;
          break;
        case Content::SingleCoefficient:
          break;
      }
    }
  }
  // Bottom row, half-way across, e.g. index 14 for size 4, so the extents and last position reach
  // the far edge.
  if (content == Content::SingleCoefficient) c[(size - 1) * size + size / 2] = 12345;
  return c;
}

TEST(InverseTransform, EqualsTheMatrixProductWithItsClips) {
  // A fixed seed gives the same random blocks on every run.
  std::mt19937 random(20240);
  for (int log2_size = 2; log2_size <= 5; ++log2_size) {
    for (bool dst : {false, true}) {
      // The DST is tested only for 4 × 4 blocks, so the flag is paired only with log2 size 2.
      if (dst && log2_size != 2) continue;
      for (unsigned bit_depth : {8u, 10u, 12u}) {
        for (Content content : {Content::Full, Content::LowFrequency, Content::Extreme, Content::SingleCoefficient}) {
          SCOPED_TRACE(::testing::Message() << "size " << (1 << log2_size) << (dst ? " DST" : "") << " depth "
                                          << bit_depth << " content " << int(content));
          auto c = coefficients(content, 1 << log2_size, random);
          EXPECT_EQ(transformed(c, log2_size, bit_depth, dst), naive_inverse(c, 1 << log2_size, bit_depth, dst));
        }
      }
    }
  }
}

TEST(InverseTransform, DcOnlyBlocksAreFlat) {
  struct Case {
    int log2_size;
    std::int16_t dc;
    unsigned bit_depth;
    std::int16_t value;
  };
  // Both stages scale by 64: ((c0 + 1) >> 1), then (v + (1 << (13 − BitDepth))) >> (14 − BitDepth).
  for (Case c : {Case{2, 64, 8, 1}, Case{3, -64, 8, 0}, Case{5, 64, 10, 2}, Case{4, 32767, 8, 256},
                 Case{5, -32768, 12, -4096}, Case{2, 1, 8, 0}}) {
    // For example DC 64 at 8 bits: (64 + 1) >> 1 = 32, then (32 + 32) >> 6 = 1; DC 32767 gives
    // 16384, then 256; DC 1 gives 1, then (1 + 32) >> 6 = 0.
    SCOPED_TRACE(::testing::Message() << "size " << (1 << c.log2_size) << " dc " << c.dc);
    std::vector<std::int16_t> block(1 << (2 * c.log2_size), 0);
    block[0] = c.dc;
    auto result = transformed(block, c.log2_size, c.bit_depth, false);
    // Every sample must equal the traced value, and the whole block must also match the full
    // matrix product.
    EXPECT_TRUE(std::all_of(result.begin(), result.end(), [&](std::int16_t v) { return v == c.value; }));
    EXPECT_EQ(result, naive_inverse(block, 1 << c.log2_size, c.bit_depth, false));
  }
}

TEST(InverseTransform, DstAndLastPositionChooseTheFullTransform) {
  // A 4 × 4 intra luma block with only c0 still runs the DST: its residual is not flat.
  std::vector<std::int16_t> dc(16, 0);
  dc[0] = 500;
  auto dst = transformed(dc, 2, 8, true);
  EXPECT_NE(dst[0], dst[15]);
  EXPECT_EQ(dst, naive_inverse(dc, 4, 8, true));
  // The DST flag with an 8 × 8 block means the DCT.
  std::vector<std::int16_t> eight(64, 0);
  // Index 9 is row 1, column 1 of the 8 × 8 block.
  eight[9] = -700;
  EXPECT_EQ(transformed(eight, 3, 8, true), naive_inverse(eight, 8, 8, false));
  // Last position (0, 1) of a 32 × 32 block: the full transform, not the flat shortcut.
  std::vector<std::int16_t> two(1024, 0);
  two[0] = 100;
  // Index 32 is row 1, column 0, so block_of records last position X 0, Y 1 next to the DC.
  two[32] = 900;
  EXPECT_EQ(transformed(two, 5, 8, false), naive_inverse(two, 32, 8, false));
}

}  // namespace
}  // namespace quib::hevc::inverse_transform_test
