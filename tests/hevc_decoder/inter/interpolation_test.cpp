// Fractional sample interpolation: every luma and chroma fraction on a single bright
// sample, reads clamped to the picture, and the default rounding of one prediction.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "hevc_decoder/inter/interpolation.h"

namespace quib::hevc::interpolation_test {
namespace {

// The luma and chroma interpolation filters as H.265 prints them.
constexpr int kLuma[4][8] = {
    {0, 0, 0, 64, 0, 0, 0, 0}, {-1, 4, -10, 58, 17, -5, 1, 0}, {-1, 4, -11, 40, 40, -11, 4, -1}, {0, 1, -5, 17, 58, -10, 4, -1}};
constexpr int kChroma[8][4] = {{0, 64, 0, 0},   {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4},
                               {-4, 36, 36, -4}, {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2}};

// A 16 × 16 plane of zeros with one sample of 64 at (8, 8).
struct Impulse {
  std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(16 * 16, 0);
  Impulse() { samples[8 * 16 + 8] = 64; }
  ReferencePlane<std::uint8_t> plane() const { return {samples.data(), samples.size(), 16, 16, 16}; }
};

// Tap k of a filter lands on the bright sample when column i + k − before reaches it:
// the 14-bit result is the tap times 64 in one direction, the product of the two taps
// when both fractions are set (the second stage shifts by 6).
int impulse_response(int tx, int ty, bool frac_x, bool frac_y) {
  if (frac_x && frac_y) return tx * ty;
  if (frac_x) return 64 * tx * (ty == 64 ? 1 : 0);
  if (frac_y) return 64 * ty * (tx == 64 ? 1 : 0);
  return tx == 64 && ty == 64 ? 64 << 6 : 0;
}

using Interpolate = void (*)(std::int32_t*, unsigned, const ReferencePlane<std::uint8_t>&, const PredictionBlock&,
                             unsigned);

// Every pair of fractions of a filter with `Taps` taps over a Taps × Taps block whose
// output (i, j) takes tap Taps − 2 − i and Taps − 2 − j from the bright sample.
template <std::size_t Fractions, std::size_t Taps>
void expect_every_fraction(const int (&filter)[Fractions][Taps], Interpolate interpolate) {
  const Impulse impulse;
  const int last = static_cast<int>(Taps) - 2;
  const std::int64_t corner = 9 - static_cast<std::int64_t>(Taps) / 2;
  for (std::size_t fy = 0; fy < Fractions; ++fy) {
    for (std::size_t fx = 0; fx < Fractions; ++fx) {
      SCOPED_TRACE(::testing::Message() << "fraction " << fx << ", " << fy << " of " << Fractions);
      std::array<std::int32_t, Taps * Taps> block{};
      interpolate(block.data(), Taps, impulse.plane(),
                  PredictionBlock{corner, corner, Taps, Taps, {std::int16_t(fx), std::int16_t(fy)}}, 8);
      for (int j = 0; j < int(Taps); ++j) {
        for (int i = 0; i < int(Taps); ++i) {
          const int tx = i <= last ? filter[fx][last - i] : 0;
          const int ty = j <= last ? filter[fy][last - j] : 0;
          EXPECT_EQ(block[j * Taps + i], impulse_response(tx, ty, fx != 0, fy != 0)) << "at " << i << ", " << j;
        }
      }
    }
  }
}

TEST(Interpolation, EveryLumaFractionOnOneBrightSample) {
  expect_every_fraction(kLuma, interpolate_luma_block<std::uint8_t>);
}

TEST(Interpolation, EveryChromaFractionOnOneBrightSample) {
  expect_every_fraction(kChroma, interpolate_chroma_block<std::uint8_t>);
}

TEST(Interpolation, NegativeVectorsTakeTheFractionOfTheirLowBits) {
  const Impulse impulse;
  std::array<std::int32_t, 8> row{};
  // -3 quarter samples: one sample left, fraction 1/4.
  interpolate_luma_block(row.data(), 8, impulse.plane(), PredictionBlock{6, 8, 8, 1, {-3, 0}}, 8);
  EXPECT_EQ(row, (std::array<std::int32_t, 8>{64, -320, 1088, 3712, -640, 256, -64, 0}));
}

// A 16 × 16 plane whose sample at (x, y) is 10x + y.
std::vector<std::uint8_t> ramp() {
  std::vector<std::uint8_t> samples(16 * 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) samples[y * 16 + x] = static_cast<std::uint8_t>(10 * x + y);
  }
  return samples;
}

TEST(Interpolation, ReadsOutsideThePictureRepeatItsEdges) {
  const auto reference = ramp();
  const ReferencePlane<std::uint8_t> plane{reference.data(), reference.size(), 16, 16, 16};
  struct Case {
    const char* what;
    MotionVector mv;
    std::array<std::uint8_t, 4> first_row, last_row;
  };
  const Case cases[] = {
      {"entirely left: every column is column 0", {-400, 0}, {4, 4, 4, 4}, {7, 7, 7, 7}},
      {"entirely left at a fraction: still column 0", {-401, 0}, {4, 4, 4, 4}, {7, 7, 7, 7}},
      {"below: the last row repeats", {0, 400}, {55, 65, 75, 85}, {55, 65, 75, 85}},
      {"above and right at once", {400, -400}, {150, 150, 150, 150}, {150, 150, 150, 150}},
      {"inside, full samples", {4, -4}, {53, 63, 73, 83}, {56, 66, 76, 86}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> target(16 * 16, 0);
    predict_luma_default(TargetPlane<std::uint8_t>{target.data(), target.size(), 16}, plane,
                         PredictionBlock{4, 4, 4, 4, c.mv}, 8);
    EXPECT_EQ((std::array<std::uint8_t, 4>{target[4 * 16 + 4], target[4 * 16 + 5], target[4 * 16 + 6], target[4 * 16 + 7]}),
              c.first_row);
    EXPECT_EQ((std::array<std::uint8_t, 4>{target[7 * 16 + 4], target[7 * 16 + 5], target[7 * 16 + 6], target[7 * 16 + 7]}),
              c.last_row);
    EXPECT_EQ(target[3 * 16 + 4], 0) << "nothing outside the block";
  }
}

TEST(Interpolation, DefaultRoundingAtSixteenBits) {
  // A full-sample copy keeps samples, limited to the 10-bit maximum; a half-sample
  // between 0 and 1023 rounds to 512.
  std::vector<std::uint16_t> reference(16 * 16, 0);
  reference[0] = 1023;
  reference[1] = 2000;
  const ReferencePlane<std::uint16_t> plane{reference.data(), reference.size(), 16, 16, 16};
  std::vector<std::uint16_t> target(16 * 16, 7);
  const TargetPlane<std::uint16_t> out{target.data(), target.size(), 16};
  predict_luma_default(out, plane, PredictionBlock{0, 0, 4, 1, {0, 0}}, 10);
  EXPECT_EQ((std::vector<std::uint16_t>(target.begin(), target.begin() + 4)), (std::vector<std::uint16_t>{1023, 1023, 0, 0}));
  std::vector<std::uint16_t> edge(16 * 16, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 8; x < 16; ++x) edge[y * 16 + x] = 1023;
  }
  const ReferencePlane<std::uint16_t> step{edge.data(), edge.size(), 16, 16, 16};
  predict_luma_default(out, step, PredictionBlock{7, 2, 1, 1, {2, 0}}, 10);
  EXPECT_EQ(target[2 * 16 + 7], 512);
}

TEST(Interpolation, WritesPastThePlaneEndAreSkipped) {
  const auto reference = ramp();
  const ReferencePlane<std::uint8_t> plane{reference.data(), reference.size(), 16, 16, 16};
  std::vector<std::uint8_t> target(16 * 16 + 2, 0);
  // A plane ending two samples into its last row: the samples beyond are not written.
  predict_luma_default(TargetPlane<std::uint8_t>{target.data(), 16 * 15 + 2, 16}, plane,
                       PredictionBlock{0, 14, 4, 2, {0, 0}}, 8);
  EXPECT_EQ(target[14 * 16 + 3], 3 * 10 + 14);
  EXPECT_EQ(target[15 * 16 + 1], 1 * 10 + 15);
  EXPECT_EQ(target[15 * 16 + 2], 0);
}

}  // namespace
}  // namespace quib::hevc::interpolation_test
