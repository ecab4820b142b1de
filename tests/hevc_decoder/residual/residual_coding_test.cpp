// Residual coding against bins written by a test-side writer of the residual_coding()
// syntax with the test CABAC encoder, and the scaling of levels worked out with the
// formulas of H.265 8.6.2 to 8.6.4.

#include "hevc_decoder/residual/residual_coding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "hevc_decoder/tables/quantization_tables.h"
#include "tests/hevc_decoder/support/cabac_encoder.h"
#include "tests/hevc_decoder/support/parse_helpers.h"
#include "tests/hevc_decoder/support/residual_writer.h"

namespace quib::hevc::residual_coding_test {
namespace {

using test::ResidualSyntax;

// Dequantisation settings that the expected values are computed from. round_trip also passes
// bit_depth, qp, lists and intra to the decoder, and uses qp to initialise the contexts. A null
// lists means the flat factor m = 16. intra picks matrixId cIdx, inter picks cIdx + 3.
struct Scaling {
  unsigned bit_depth = 8;
  std::int32_t qp = 30;
  const ScalingLists* lists = nullptr;
  bool intra = true;
};

// (TransCoeffLevel × m × levelScale[qP % 6] << (qP / 6) + (1 << (bdShift − 1))) >> bdShift,
// clipped to 16 bits; transform skip then r = d << 7 and (r + (1 << (19 − B))) >> (20 − B).
std::vector<std::int16_t> expected_coefficients(const ResidualSyntax& s, const Scaling& scaling,
                                                const std::vector<std::int64_t>& levels) {
  const int size = 1 << s.log2_size;
  std::vector<std::int16_t> out(size * size);
  // Adds the bit-depth offset to the QP. At 10 bits, qp 30 becomes 42, which gives levelScale
  // index 0 and a left shift of 7.
  const int qp = scaling.qp + 6 * (int(scaling.bit_depth) - 8);
  // bdShift is the bit depth plus log2 size minus 5. That is 5 for an 8-bit 4 × 4 block and 8 for
  // an 8-bit 32 × 32 block, as the scaling-list test expects.
  const int bd_shift = int(scaling.bit_depth) + int(s.log2_size) - 5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::int64_t level = levels[y * size + x];
      // Bypass keeps the low 16 bits of the level as a signed value, so 40000 becomes 40000 −
      // 65536 = −25536.
      if (s.cu_transquant_bypass) {
        out[y * size + x] = static_cast<std::int16_t>(static_cast<std::uint16_t>(level & 0xFFFF));
        continue;
      }
      std::int64_t m = 16;
      if (scaling.lists) {
        // sizeId runs from 0 to 3 for 4 × 4 to 32 × 32. The matrix is 4 × 4 for sizeId 0 and 8 × 8
        // otherwise, and ratio spreads one entry over ratio × ratio coefficients. At 32 × 32 ratio
        // is 4, so (4, 4) reads entry 1 × 8 + 1 = 9.
        unsigned size_id = s.log2_size - 2, matrix_id = s.c_idx + (scaling.intra ? 0 : 3);
        int ratio = size / (s.log2_size == 2 ? 4 : 8);
        m = scaling.lists->lists[size_id][matrix_id][(y / ratio) * (s.log2_size == 2 ? 4 : 8) + x / ratio];
        // For 16 × 16 and 32 × 32 the (0, 0) coefficient takes the separate DC value, whose index
        // counts from sizeId 2.
        if (size_id >= 2 && x == 0 && y == 0) m = scaling.lists->dc[size_id - 2][matrix_id];
      }
      // Worked example for 8-bit 4 × 4 at qp 30 with level 9 and m 16: the scale is 40 << 5 =
      // 1280, so 9 × 16 × 1280 = 184320, plus 16, shifted right by 5 gives 5760.
      std::int64_t d = ((level * m * kLevelScale[qp % 6] << (qp / 6)) + (std::int64_t(1) << (bd_shift - 1))) >> bd_shift;
      // The clamp runs before the transform-skip step, so that step always starts from a 16-bit
      // value. The 30000 level in the escape test lands here at both bit depths.
      d = std::clamp<std::int64_t>(d, -32768, 32767);
      if (s.transform_skip_flag) {
        // At 8 bits the shift is 12, so 5760 becomes ((5760 << 7) + 2048) >> 12 = 180. At 12 bits
        // the shift is 8, which halves the value instead.
        int shift = 20 - int(scaling.bit_depth);
        d = ((d << 7) + (std::int64_t(1) << (shift - 1))) >> shift;
      }
      out[y * size + x] = static_cast<std::int16_t>(d);
    }
  }
  return out;
}

// Result of one round trip. outcome is the decoder's result as text ("ok" on success).
// all_bins_read is true only when the closing terminate bin decodes as 1 and every adapted context
// equals the encoder's.
struct Decoded {
  ResidualBlock block;
  std::string outcome;
  bool all_bins_read = false;
};

// Encodes the levels with the test writer and then decodes them. Both sides start from contexts
// built with the same qp and the same other arguments, so a bin read with the wrong context or out
// of order leaves the two context sets unequal.
Decoded round_trip(const ResidualSyntax& s, const Scaling& scaling, const std::vector<std::int64_t>& levels) {
  test::BitWriter writer;
  test::CabacEncoder encoder(writer);
  ContextSet encoding = init_contexts(scaling.qp, 2, false);
  test::write_residual_coding(encoder, encoding, s, levels);
  // The closing terminate bin of 1 lets the decoder show that it stopped exactly where the
  // writer's bins end.
  encoder.encode_terminate(1);

  ResidualSettings settings;
  settings.scaling_lists = scaling.lists;
  settings.bit_depth_luma = settings.bit_depth_chroma = static_cast<std::uint8_t>(scaling.bit_depth);
  settings.transform_skip_enabled_flag = s.transform_skip_enabled;
  settings.sign_data_hiding_enabled_flag = s.sign_data_hiding;
  ResidualRequest request;
  request.log2TrafoSize = static_cast<std::uint8_t>(s.log2_size);
  request.cIdx = static_cast<std::uint8_t>(s.c_idx);
  request.qp = scaling.qp;
  request.scanIdx = static_cast<std::uint8_t>(s.scan_idx);
  request.intra = scaling.intra;
  request.cu_transquant_bypass_flag = s.cu_transquant_bypass;
  auto cabac = start_cabac(writer.bytes(), 0).value();
  ContextSet decoding = init_contexts(scaling.qp, 2, false);
  Decoded decoded;
  decoded.outcome = test::outcome(decode_residual_coding(cabac, decoding, settings, request, decoded.block));
  decoded.all_bins_read = cabac.decode_terminate() == 1 && decoding == encoding;
  return decoded;
}

// Checks one block: decode success, full bin consumption, every coefficient against
// expected_coefficients, the transform_skip_flag, and that column_end and row_end lie beyond each
// nonzero level.
void expect_round_trip(const ResidualSyntax& s, const Scaling& scaling, const std::vector<std::int64_t>& levels) {
  Decoded decoded = round_trip(s, scaling, levels);
  ASSERT_EQ(decoded.outcome, "ok");
  EXPECT_TRUE(decoded.all_bins_read) << "every bin read with the writer's contexts";
  const int size = 1 << s.log2_size;
  // Only the first size × size coefficients are compared, in row-major order.
  std::vector<std::int16_t> got(decoded.block.coefficients.begin(), decoded.block.coefficients.begin() + size * size);
  // Expected values use levels_after_sign_hiding rather than the raw levels. With sign hiding the
  // decoder infers an omitted sign from parity and can negate a level, as
  // SignHidingNeedsASpreadOfFour shows.
  EXPECT_EQ(got, expected_coefficients(s, scaling, test::levels_after_sign_hiding(s, levels)));
  EXPECT_EQ(decoded.block.transform_skip_flag, s.transform_skip_flag);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Zero levels set no bound; only nonzero positions must fall inside the reported end column
      // and row.
      if (levels[y * size + x] == 0) continue;
      EXPECT_LT(x, decoded.block.column_end);
      EXPECT_LT(y, decoded.block.row_end);
    }
  }
}

// Sparse levels: mostly low frequencies, some large enough for long escapes.
std::vector<std::int64_t> random_levels(std::mt19937& random, unsigned log2_size, double density) {
  // Each position is nonzero with probability density / (1 + 0.3(x + y)): density itself at (0,
  // 0), density / 7 at (10, 10). Magnitudes are 1 with probability 0.6, 2 to 4 with 0.25, 5 to 64
  // with 0.13, and 100 to 9099 otherwise. The sign is a random bit.
  const int size = 1 << log2_size;
  std::vector<std::int64_t> levels(size * size, 0);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double falloff = 1.0 / (1 + 0.3 * (x + y));
      if (unit(random) > density * falloff) continue;
      double magnitude = unit(random);
      std::int64_t value = magnitude < 0.6 ? 1 : magnitude < 0.85 ? 2 + random() % 3 : magnitude < 0.98 ? 5 + random() % 60
                                                                                                      : 100 + random() % 9000;
      levels[y * size + x] = (random() & 1) ? value : -value;
    }
  }
  // The syntax always codes a last significant position, so an all-zero block gets a DC level of
  // 1.
  if (std::all_of(levels.begin(), levels.end(), [](std::int64_t v) { return v == 0; })) levels[0] = 1;
  return levels;
}

// The fixed seed 77 draws the same 90 blocks on every run: 36 each at 4 × 4 and 8 × 8, 12 at 16 ×
// 16 and 6 at 32 × 32. Each block gets a random bit depth of 8, 10 or 12 and a QP from 0 to 51.
TEST(ResidualCoding, RandomBlocksOfEverySizeScanAndComponent) {
  std::mt19937 random(77);
  for (unsigned log2_size = 2; log2_size <= 5; ++log2_size) {
    for (unsigned c_idx : {0u, 1u}) {
      // Chroma is not tried at 32 × 32.
      if (c_idx == 1 && log2_size == 5) continue;
      // Scans 1 and 2 are tried only at 4 × 4 and 8 × 8; larger blocks use only scan 0.
      for (unsigned scan_idx = 0; scan_idx < (log2_size <= 3 ? 3u : 1u); ++scan_idx) {
        for (bool hiding : {false, true}) {
          for (double density : {0.05, 0.4, 1.0}) {
            ResidualSyntax s;
            s.log2_size = log2_size;
            s.c_idx = c_idx;
            s.scan_idx = scan_idx;
            s.sign_data_hiding = hiding;
            Scaling scaling;
            scaling.bit_depth = 8 + 2 * unsigned(random() % 3);
            scaling.qp = int(random() % 52);
            SCOPED_TRACE(::testing::Message() << "log2 " << log2_size << " cIdx " << c_idx << " scan " << scan_idx
                                            << " hiding " << hiding << " density " << density);
            expect_round_trip(s, scaling, random_levels(random, log2_size, density));
          }
        }
      }
    }
  }
}

// Builds a row-major block from {x, y, level} triples. A later triple at the same position
// overwrites an earlier one.
std::vector<std::int64_t> block_with(unsigned log2_size, std::initializer_list<std::array<int, 3>> entries) {
  const int size = 1 << log2_size;
  std::vector<std::int64_t> levels(size * size, 0);
  for (auto [x, y, level] : entries) levels[y * size + x] = level;
  return levels;
}

TEST(ResidualCoding, LastPositionsAndInferredFlags) {
  struct Case {
    const char* what;
    ResidualSyntax syntax;
    std::vector<std::int64_t> levels;
  };
  ResidualSyntax vertical;
  vertical.log2_size = 3;
  vertical.scan_idx = 2;
  ResidualSyntax sixteen;
  sixteen.log2_size = 4;
  // The cases put the last position at the first place of its sub-block, and give a middle
  // sub-block whose only nonzero level sits at its first position. Both are where flags are
  // inferred rather than coded.
  const Case cases[] = {
      {"only the DC coefficient", {}, block_with(2, {{0, 0, 5}})},
      {"last at position 0 of its sub-block", sixteen, block_with(4, {{0, 0, 1}, {8, 4, -3}})},
      {"a middle sub-block holding only its first position", sixteen,
       block_with(4, {{0, 0, 2}, {4, 0, 1}, {12, 12, 1}})},
      {"vertical scan of an 8 × 8 block", vertical, block_with(3, {{1, 6, 4}, {0, 0, -1}, {5, 1, 2}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The default Scaling is 8 bits, qp 30, flat factors, intra.
    expect_round_trip(c.syntax, {}, c.levels);
  }
  // With the vertical scan the last position is coded with x and y swapped. The decoder must
  // report (1, 6) in block coordinates.
  Decoded decoded = round_trip(vertical, {}, block_with(3, {{1, 6, 4}, {0, 0, -1}}));
  EXPECT_EQ(decoded.block.LastSignificantCoeffX, 1u) << "the coded x is the row: swapped back";
  EXPECT_EQ(decoded.block.LastSignificantCoeffY, 6u);
}

TEST(ResidualCoding, SignHidingNeedsASpreadOfFour) {
  ResidualSyntax s;
  s.sign_data_hiding = true;
  // Diagonal scan positions 0 and 3 are (0, 0) and (0, 2): spread 3, both signs coded.
  Decoded spread3 = round_trip(s, {}, block_with(2, {{0, 0, 2}, {0, 2, -1}}));
  // Coefficient 0 keeps the coded positive sign of 2.
  EXPECT_EQ(spread3.block.coefficients[0], expected_coefficients(s, {}, block_with(2, {{0, 0, 2}}))[0]);
  // Positions 0 and 4, (0, 0) and (1, 1): spread 4; the sum 2 + 1 is odd, so the first
  // coefficient's sign, left out, is negative whatever was meant.
  Decoded spread4 = round_trip(s, {}, block_with(2, {{0, 0, 2}, {1, 1, 1}}));
  EXPECT_EQ(spread4.block.coefficients[0], expected_coefficients(s, {}, block_with(2, {{0, 0, -2}}))[0]);
  // Even with the sign hidden, the bins read must match those written.
  EXPECT_TRUE(spread4.all_bins_read);
  // With cu_transquant_bypass_flag no sign is hidden.
  s.cu_transquant_bypass = true;
  // Same levels as spread4, now with bypass.
  Decoded bypass = round_trip(s, {}, block_with(2, {{0, 0, 2}, {1, 1, 1}}));
  EXPECT_EQ(bypass.block.coefficients[0], 2);
}

TEST(ResidualCoding, LevelEscapesAtEveryRiceParameter) {
  // Levels whose remainders run from 0 to 2^15 and grow the Rice parameter to its cap.
  ResidualSyntax s;
  s.log2_size = 3;
  std::vector<std::int64_t> levels(64, 0);
  const std::int64_t values[] = {1, 2, 3, 4, 5, 6, 7, 10, 20, 40, 100, 1000, 30000, 3, 1, 2};
  // Value k goes to row k / 4, column k % 4 of the 8 × 8 block, and every third one is negated.
  // For example k = 12 (30000) lands at (0, 3) as −30000.
  for (int k = 0; k < 16; ++k) levels[(k / 4) * 8 + k % 4] = (k % 3 == 0) ? -values[k] : values[k];
  for (unsigned bit_depth : {8u, 12u}) {
    SCOPED_TRACE(bit_depth);
    Scaling scaling;
    scaling.bit_depth = bit_depth;
    // With qp 4, level 30000 scales to (30000 × 16 × 64 + 32) >> 6 = 480000 at 8 bits. At 12 bits
    // (qp 28, shift 10) it comes to the same 480000, so both runs hit the 16-bit clamp.
    scaling.qp = 4;
    expect_round_trip(s, scaling, levels);
  }
}

TEST(ResidualCoding, ScalingListsTransformSkipAndBypass) {
  // A 32 × 32 block with scaling lists: (0, 0) takes the DC factor, (4, 4) the matrix
  // entry at row 1, column 1.
  ScalingLists lists = default_scaling_lists();
  // dc[1] holds the DC values for sizeId 3, so dc[1][0] serves 32 × 32 intra luma. lists[3][0][9]
  // is row 1, column 1 of that 8 × 8 matrix.
  lists.dc[1][0] = 20;
  lists.lists[3][0][9] = 30;
  ResidualSyntax large;
  large.log2_size = 5;
  Scaling with_lists;
  with_lists.lists = &lists;
  with_lists.qp = 20;
  // The level at (31, 30) puts the last position in the final sub-block, far from the two scaled
  // coefficients.
  Decoded decoded = round_trip(large, with_lists, block_with(5, {{0, 0, 7}, {4, 4, -5}, {31, 30, 1}}));
  const int scale = 51 << 3;  // levelScale[20 % 6] << (20 / 6)
  // bdShift is 8 + 5 − 5 = 8. So 7 × 20 × 408 = 57120, plus 128, shifted right by 8 gives 223.
  EXPECT_EQ(decoded.block.coefficients[0], (7 * 20 * scale + (1 << 7)) >> 8);
  EXPECT_EQ(decoded.block.coefficients[4 * 32 + 4], (-5 * 30 * scale + (1 << 7)) >> 8);
  expect_round_trip(large, with_lists, block_with(5, {{0, 0, 7}, {4, 4, -5}, {31, 30, 1}}));

  // 4 × 4 transform skip at 8 and 12 bits.
  ResidualSyntax skip;
  skip.transform_skip_enabled = true;
  skip.transform_skip_flag = true;
  for (unsigned bit_depth : {8u, 12u}) {
    Scaling scaling;
    scaling.bit_depth = bit_depth;
    // The default qp 30 becomes 54 at 12 bits once the bit-depth offset is added.
    expect_round_trip(skip, scaling, block_with(2, {{0, 0, 9}, {3, 3, -40}, {1, 2, 1}}));
  }
  // A transform-skip-capable block that does not skip still codes the flag.
  skip.transform_skip_flag = false;
  // The flag is still coded, as 0, and the block goes through normal scaling.
  expect_round_trip(skip, {}, block_with(2, {{2, 1, 3}}));

  // Bypass keeps the level itself, cut to its low 16 bits.
  ResidualSyntax bypass;
  bypass.cu_transquant_bypass = true;
  bypass.transform_skip_enabled = true;
  // With bypass no transform_skip_flag is coded even though transform skip is enabled. 40000 wraps
  // to −25536 and −7 stays as it is.
  Decoded raw = round_trip(bypass, {}, block_with(2, {{0, 0, 40000}, {1, 0, -7}}));
  EXPECT_EQ(raw.block.coefficients[0], -25536);
  EXPECT_EQ(raw.block.coefficients[1], -7);
  EXPECT_TRUE(raw.all_bins_read) << "no transform_skip_flag with bypass";
}

TEST(ResidualCoding, SizesOutsideTheTransformsAreRefused) {
  // Arbitrary bytes: the size is refused before any bin matters.
  const std::vector<std::uint8_t> data(16, 0x55);
  auto cabac = start_cabac(data, 0).value();
  ContextSet contexts = init_contexts(30, 2, false);
  ResidualRequest request;
  // 64 × 64 is larger than any transform block.
  request.log2TrafoSize = 6;
  ResidualBlock block;
  EXPECT_EQ(test::outcome(decode_residual_coding(cabac, contexts, ResidualSettings{}, request, block)),
            "invalid syntax: invalid trafo_size");
}

}  // namespace
}  // namespace quib::hevc::residual_coding_test
