// Intra prediction against naive predictors written from the H.265 formulas (8.4.4.2.2
// to 8.4.4.2.6), for every mode, size and sample width, and hand-computed edge cases.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <map>
#include <random>
#include <vector>

#include "hevc_decoder/intra/intra_predictors.h"
#include "hevc_decoder/intra/intra_references.h"

namespace quib::hevc::intra_prediction_test {
namespace {

// intraPredAngle for each mode. Entries 0 and 1 are never read, because naive_predict returns for
// planar and DC before it looks up the angle. Modes 2 to 17 predict from the left column and modes
// 18 to 34 from the top row. Modes 10 and 26 have angle 0.
constexpr int kAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,  5,  2,  0,  -2, -5, -9, -13, -17, -21, -26,
                            -32, -26, -21, -17, -13, -9,  -5, -2, 0,  2,  5,  9,  13, 17, 21,  26,  32};

// p[x][y] for x = −1, y = −1..2N−1 and y = −1, x = 0..2N−1.
class Refs {
 public:
  // Every position with x == −1 goes to left_, the corner included. Every other position goes to
  // top_, so top_[0] is never written or read. With y up to 63, a 32 × 32 block needs left_
  // indices 0 to 64, which is why both arrays hold 65.
  int& operator[](std::pair<int, int> position) {
    auto [x, y] = position;
    return x == -1 ? left_[y + 1] : top_[x + 1];
  }
  // Reuses the writing operator to read. No element is changed through the cast.
  int at(std::pair<int, int> position) const { return const_cast<Refs&>(*this)[position]; }

 private:
  std::array<int, 65> left_{};  // p[−1][y] at y + 1, the corner at 0
  std::array<int, 65> top_{};   // p[x][−1] at x + 1
};

// Samples are row-major with a stride equal to width, so at(x, y) reads samples[y × width + x].
struct NaivePlane {
  std::vector<int> samples;
  int width;
  int height;
  int at(int x, int y) const { return samples[y * width + x]; }
};

// 8.4.4.2.2: each sample is available when its segment is, inside the plane; the
// unavailable ones are substituted in the order of the standard.
Refs naive_references(const NaivePlane& plane, int x0, int y0, int n, const IntraAvailability& a, int bit_depth) {
  // This is the substitution scan of 8.4.4.2.2. It runs from p[−1][2N−1] up the left column to the
  // corner, then along the top row to p[2N−1][−1]. For N = 4 that is 9 left entries and 8 top
  // entries, 17 in all.
  std::vector<std::pair<int, int>> order;
  for (int y = 2 * n - 1; y >= -1; --y) order.push_back({-1, y});
  for (int x = 0; x < 2 * n; ++x) order.push_back({x, -1});
  // A sample outside the plane is unavailable whatever its segment flag says. Inside the plane the
  // flag is chosen by position: for N = 8, p[−1][10] uses bottom_left and p[12][−1] uses
  // top_right.
  auto available = [&](int x, int y) {
    int px = x0 + x, py = y0 + y;
    if (px < 0 || py < 0 || px >= plane.width || py >= plane.height) return false;
    if (x == -1 && y == -1) return a.top_left;
    if (x == -1) return y < n ? a.left : a.bottom_left;
    return x < n ? a.top : a.top_right;
  };
  Refs p;
  bool any = false;
  // With no available sample at all, every reference takes 1 << (bitDepth − 1), for example 128 at
  // 8 bits.
  for (auto [x, y] : order) any = any || available(x, y);
  if (!any) {
    for (auto pos : order) p[pos] = 1 << (bit_depth - 1);
    return p;
  }
  // This is the index of the first available sample in scan order. It exists because the no-sample
  // case has already returned.
  std::size_t first = 0;
  while (!available(order[first].first, order[first].second)) ++first;
  // Entries before `first` copy that first available sample. Later gaps copy the entry just before
  // them, which the loop has already set. A gap therefore repeats the nearest sample earlier in
  // the scan.
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto [x, y] = order[i];
    if (available(x, y)) {
      p[order[i]] = plane.at(x0 + x, y0 + y);
    } else {
      p[order[i]] = i < first ? plane.at(x0 + order[first].first, y0 + order[first].second) : p[order[i - 1]];
    }
  }
  return p;
}

// 8.4.4.2.3 for luma.
Refs naive_filtered(const Refs& p, int n, int mode, bool strong, int bit_depth) {
  // DC and 4 × 4 blocks keep their references as they are.
  if (mode == 1 || n == 4) return p;
  // The filter applies only when the mode's distance to both vertical (26) and horizontal (10)
  // exceeds the size's threshold. At N = 8, mode 18 has distance 8 > 7 and is filtered, while mode
  // 17 has distance 7 and is not. At N = 32 the threshold is 0, so only modes 10 and 26 escape.
  int min_dist = std::min(std::abs(mode - 26), std::abs(mode - 10));
  int threshold = n == 8 ? 7 : n == 16 ? 1 : 0;
  if (min_dist <= threshold) return p;
  Refs f = p;
  auto at = [&](int x, int y) { return p.at({x, y}); };
  // Bilinear smoothing needs N = 32, the strong flag, and both second differences below 1 <<
  // (bitDepth − 5), which is 8 at 8 bits.
  bool bilinear = strong && n == 32 && std::abs(at(-1, -1) + at(2 * n - 1, -1) - 2 * at(n - 1, -1)) < (1 << (bit_depth - 5)) &&
                  std::abs(at(-1, -1) + at(-1, 2 * n - 1) - 2 * at(-1, n - 1)) < (1 << (bit_depth - 5));
  if (bilinear) {
    // Both lines interpolate from the corner to the far end p[−1][63] or p[63][−1]. Those two end
    // samples stay unchanged.
    for (int y = 0; y <= 62; ++y) f[{-1, y}] = ((63 - y) * at(-1, -1) + (y + 1) * at(-1, 63) + 32) >> 6;
    for (int x = 0; x <= 62; ++x) f[{x, -1}] = ((63 - x) * at(-1, -1) + (x + 1) * at(63, -1) + 32) >> 6;
    return f;
  }
  // Every neighbour is read from the unfiltered p, so the results do not feed into each other. The
  // corner takes part in the first left and top taps. The far ends, p[−1][2N−1] and p[2N−1][−1],
  // are copied unchanged.
  f[{-1, -1}] = (at(-1, 0) + 2 * at(-1, -1) + at(0, -1) + 2) >> 2;
  for (int y = 0; y <= 2 * n - 2; ++y) f[{-1, y}] = (at(-1, y + 1) + 2 * at(-1, y) + at(-1, y - 1) + 2) >> 2;
  for (int x = 0; x <= 2 * n - 2; ++x) f[{x, -1}] = (at(x - 1, -1) + 2 * at(x, -1) + at(x + 1, -1) + 2) >> 2;
  return f;
}

// 8.4.4.2.4 to 8.4.4.2.6: predSamples[x][y] stored at y × N + x.
std::vector<int> naive_predict(const Refs& p, int n, int mode, int c_idx, int bit_depth) {
  auto at = [&](int x, int y) { return p.at({x, y}); };
  // n is a power of two, so counting its trailing zeros gives log2(N).
  int log2 = __builtin_ctz(n);
  std::vector<int> pred(n * n);
  // Each sample blends left and top with p[N][−1] and p[−1][N]. The weights sum to 2N, so the
  // shift by log2 + 1 divides by 2N with rounding.
  if (mode == 0) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        pred[y * n + x] = ((n - 1 - x) * at(-1, y) + (x + 1) * at(n, -1) + (n - 1 - y) * at(x, -1) +
                           (y + 1) * at(-1, n) + n) >> (log2 + 1);
    return pred;
  }
  // The sum holds 2N reference samples plus N for rounding, and the shift by log2 + 1 averages
  // them. The edge smoothing applies only to luma blocks smaller than 32.
  if (mode == 1) {
    int sum = n;
    for (int i = 0; i < n; ++i) sum += at(i, -1) + at(-1, i);
    int dc = sum >> (log2 + 1);
    std::fill(pred.begin(), pred.end(), dc);
    if (c_idx == 0 && n < 32) {
      pred[0] = (at(-1, 0) + 2 * dc + at(0, -1) + 2) >> 2;
      for (int x = 1; x < n; ++x) pred[x] = (at(x, -1) + 3 * dc + 2) >> 2;
      for (int y = 1; y < n; ++y) pred[y * n] = (at(-1, y) + 3 * dc + 2) >> 2;
    }
    return pred;
  }
  const int angle = kAngle[mode];
  const int max_sample = (1 << bit_depth) - 1;
  // ref points 32 entries into the array, so indices −32 to 65 are valid. That covers the
  // projected extension down to −N and the main line up to 2N for N = 32.
  std::array<int, 3 * 32 + 2> ref_samples{};
  int* ref = ref_samples.data() + 32;
  const bool vertical = mode >= 18;
  static const std::map<int, int> kInvAngle = {{11, -4096}, {12, -1638}, {13, -910}, {14, -630}, {15, -482},
                                               {16, -390},  {17, -315},  {18, -256}, {19, -315}, {20, -390},
                                               {21, -482},  {22, -630},  {23, -910}, {24, -1638}, {25, -4096}};
  // The main line starts at the corner. Vertical modes (18 and up) take it from the top row,
  // horizontal modes from the left column.
  for (int x = 0; x <= 2 * n; ++x) ref[x] = vertical ? at(-1 + x, -1) : at(-1, -1 + x);
  // Only negative angles that reach past ref[−1] extend the line, by projecting samples from the
  // other side. For mode 18 at N = 8 the angle is −32, so x runs from −8 to −1. At x = −1 the
  // projection gives −1 + ((256 + 128) >> 8) = 0, so ref[−1] = p[−1][0]. kInvAngle.at is reached
  // only for modes 11 to 25, the ones with negative angles.
  if (angle < 0 && ((n * angle) >> 5) < -1) {
    for (int x = (n * angle) >> 5; x <= -1; ++x) {
      int other = -1 + ((x * kInvAngle.at(mode) + 128) >> 8);
      ref[x] = vertical ? at(-1, other) : at(other, -1);
    }
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Swapping the roles of x and y lets one formula serve both directions, since ref already
      // holds the line for the mode.
      int along = vertical ? y : x;
      int across = vertical ? x : y;
      // idx is the whole-sample step and fact the 1/32 fraction. For mode 34 (angle 32) in row 0,
      // idx = 1 and fact = 0, so the sample is ref[x + 2] = p[x + 1][−1]. For angle 5 in row 0,
      // idx = 0 and fact = 5, which gives (27 × ref[across + 1] + 5 × ref[across + 2] + 16) >> 5.
      int idx = ((along + 1) * angle) >> 5;
      int fact = ((along + 1) * angle) & 31;
      int value = fact ? ((32 - fact) * ref[across + idx + 1] + fact * ref[across + idx + 2] + 16) >> 5
                       : ref[across + idx + 1];
      pred[y * n + x] = value;
    }
  }
  // For luma blocks smaller than 32, mode 26 moves the first column by half of the left column's
  // change from the corner. Mode 10 does the same along the top row. Both clip to the sample
  // range.
  if (c_idx == 0 && n < 32 && mode == 26) {
    for (int y = 0; y < n; ++y) pred[y * n] = std::clamp(at(0, -1) + ((at(-1, y) - at(-1, -1)) >> 1), 0, max_sample);
  }
  if (c_idx == 0 && n < 32 && mode == 10) {
    for (int x = 0; x < n; ++x) pred[x] = std::clamp(at(-1, 0) + ((at(x, -1) - at(-1, -1)) >> 1), 0, max_sample);
  }
  return pred;
}

// Runs the decoder's reference building, filtering and prediction on the sample plane, then copies
// the predicted block out in the naive y × N + x layout.
template <typename Sample>
std::vector<int> decoder_predict(const NaivePlane& original, std::vector<Sample>& samples, int width, int height,
                                 int x0, int y0, int log2, int mode, int c_idx, bool strong, int bit_depth,
                                 const IntraAvailability& a) {
  PlaneView<Sample> plane{samples.data(), std::size_t(width), std::uint32_t(width), std::uint32_t(height)};
  IntraReferences<Sample> references;
  build_intra_references(plane, x0, y0, log2, bit_depth, a, references);
  // Both chroma and the strong flag are passed through. The decoder's filter must itself skip
  // chroma and apply strong smoothing only where the naive model does.
  filter_intra_references(references, mode, strong, c_idx, bit_depth);
  Sample* destination = plane.at(x0, y0);
  const unsigned max_sample = (1u << bit_depth) - 1;
  if (mode == 0) predict_intra_planar(destination, plane.stride, references);
  else if (mode == 1) predict_intra_dc(destination, plane.stride, references, c_idx == 0);
  else predict_intra_angular(destination, plane.stride, references, unsigned(mode), unsigned(c_idx), max_sample);
  std::vector<int> block;
  for (int y = 0; y < (1 << log2); ++y)
    for (int x = 0; x < (1 << log2); ++x) block.push_back(samples[(y0 + y) * width + x0 + x]);
  // Put the plane back as it was for the next prediction.
  for (int y = 0; y < (1 << log2); ++y)
    for (int x = 0; x < (1 << log2); ++x) samples[(y0 + y) * width + x0 + x] = static_cast<Sample>(original.at(x0 + x, y0 + y));
  return block;
}

// Smooth content with a little noise, so that strong smoothing both applies and fails.
NaivePlane random_plane(std::mt19937& random, int width, int height, int bit_depth, bool flat) {
  // Flat planes are mid-grey plus 0 or 1 of noise, so the second differences stay under the
  // strong-smoothing threshold. Full-range noise makes the threshold fail.
  NaivePlane plane{std::vector<int>(width * height), width, height};
  std::uniform_int_distribution<int> noise(0, flat ? 1 : (1 << bit_depth) - 1);
  for (int i = 0; i < width * height; ++i) plane.samples[i] = flat ? (1 << (bit_depth - 1)) + noise(random) : noise(random);
  return plane;
}

template <typename Sample>
void expect_all_modes(int bit_depth) {
  // The generator is seeded with the bit depth, so each depth sees the same planes on every run.
  std::mt19937 random(bit_depth);
  // With the block at (32, 32) and N up to 32, the references reach column and row 32 + 63 = 95.
  // They all lie inside the 96 × 96 plane, so every sample is available.
  const int width = 96, height = 96;
  for (int log2 = 2; log2 <= 5; ++log2) {
    const int n = 1 << log2;
    for (bool flat : {false, true}) {
      NaivePlane plane = random_plane(random, width, height, bit_depth, flat);
      std::vector<Sample> samples(plane.samples.begin(), plane.samples.end());
      for (int mode = 0; mode <= 34; ++mode) {
        for (int c_idx : {0, 1}) {
          for (bool strong : {false, true}) {
            // The naive model never filters chroma references, so chroma with the strong flag set
            // would repeat the case without it.
            if (c_idx == 1 && strong) continue;
            SCOPED_TRACE(::testing::Message() << "N " << n << " mode " << mode << " cIdx " << c_idx << " strong "
                                            << strong << " flat " << flat);
            const IntraAvailability all{true, true, true, true, true};
            const int x0 = 32, y0 = 32;
            Refs p = naive_references(plane, x0, y0, n, all, bit_depth);
            Refs f = c_idx == 0 ? naive_filtered(p, n, mode, strong, bit_depth) : p;
            auto expected = naive_predict(f, n, mode, c_idx, bit_depth);
            // An assertion stops at the first mismatch rather than reporting every later mode as
            // well.
            ASSERT_EQ(decoder_predict(plane, samples, width, height, x0, y0, log2, mode, c_idx, strong, bit_depth, all),
                      expected);
          }
        }
      }
    }
  }
}

TEST(IntraPrediction, EveryModeAndSizeMatchesTheFormulas) {
  expect_all_modes<std::uint8_t>(8);
  expect_all_modes<std::uint16_t>(10);
  expect_all_modes<std::uint16_t>(12);
}

TEST(IntraPrediction, SubstitutionFollowsAvailabilityAndPlaneEdges) {
  std::mt19937 random(5);
  const int width = 72, height = 40;
  NaivePlane plane = random_plane(random, width, height, 8, false);
  struct Case {
    int x0, y0, log2;
  };
  // Inside, at the picture's top-left, at the right edge with the top-right segment
  // past the width, at the bottom with the bottom-left segment past the height.
  for (Case c : {Case{16, 16, 3}, Case{0, 0, 2}, Case{48, 8, 4}, Case{64, 8, 3}, Case{8, 24, 4}, Case{32, 32, 2}}) {
    // Bits 0 to 4 set top_left, top, top_right, left and bottom_left, so all 32 combinations are
    // tried at every position. The positions include a top-right segment past width 72 at (64, 8)
    // and a bottom-left segment past height 40 at (8, 24).
    for (int mask = 0; mask < 32; ++mask) {
      IntraAvailability a{bool(mask & 1), bool(mask & 2), bool(mask & 4), bool(mask & 8), bool(mask & 16)};
      SCOPED_TRACE(::testing::Message() << "block " << c.x0 << "," << c.y0 << " availability " << mask);
      const int n = 1 << c.log2;
      Refs p = naive_references(plane, c.x0, c.y0, n, a, 8);
      std::vector<std::uint8_t> samples(plane.samples.begin(), plane.samples.end());
      PlaneView<std::uint8_t> view{samples.data(), std::size_t(width), std::uint32_t(width), std::uint32_t(height)};
      IntraReferences<std::uint8_t> references;
      build_intra_references(view, c.x0, c.y0, c.log2, 8, a, references);
      // top(k) holds p[k − 1][−1] and left(k) holds p[−1][k − 1], so index 0 of both is the
      // corner.
      for (int k = 0; k <= 2 * n; ++k) {
        ASSERT_EQ(references.top(k), p.at({k - 1, -1})) << "top " << k;
        ASSERT_EQ(references.left(k), p.at({-1, k - 1})) << "left " << k;
      }
    }
  }
}

// A plane of `fill` samples for hand-computed cases.
template <typename Sample>
struct HandPlane {
  // samples is declared before view, so the vector is already filled when the constructor takes
  // samples.data() for the view.
  std::vector<Sample> samples;
  PlaneView<Sample> view;
  HandPlane(int width, int height, int fill)
      : samples(std::size_t(width) * height, static_cast<Sample>(fill)),
        view{samples.data(), std::size_t(width), std::uint32_t(width), std::uint32_t(height)} {}
};

TEST(IntraPrediction, BlockWithoutNeighboursPredictsMidGrey) {
  const IntraAvailability none;
  for (auto [bit_depth, grey] : {std::pair{8u, 128}, std::pair{10u, 512}, std::pair{12u, 2048}}) {
    // The plane is filled with 7, so a mid-grey result shows that no plane sample was used.
    HandPlane<std::uint16_t> plane(16, 16, 7);
    IntraReferences<std::uint16_t> references;
    build_intra_references(plane.view, 0, 0, 3, bit_depth, none, references);
    for (unsigned mode : {2u, 10u, 18u, 26u, 34u}) {
      predict_intra_angular(plane.view.at(0, 0), 16, references, mode, 0, (1u << bit_depth) - 1);
      EXPECT_EQ(*plane.view.at(0, 0), grey) << bit_depth;
      EXPECT_EQ(*plane.view.at(7, 7), grey) << bit_depth;
    }
    predict_intra_dc(plane.view.at(0, 0), 16, references, true);
    EXPECT_EQ(*plane.view.at(0, 0), grey);
    predict_intra_planar(plane.view.at(0, 0), 16, references);
    EXPECT_EQ(*plane.view.at(3, 5), grey);
  }
}

TEST(IntraPrediction, MissingSegmentsTakeTheNearestSampleBefore) {
  // A 4 × 4 block at (4, 4) with only the top and top-right segments: the corner and
  // every left sample take p[0][−1].
  HandPlane<std::uint8_t> plane(16, 16, 0);
  // Row 3 from x = 4 to 11 becomes 10, 20, … 80, which sets p[x][−1] = 10(x + 1).
  for (int x = 0; x < 8; ++x) *plane.view.at(4 + x, 3) = static_cast<std::uint8_t>(10 * (x + 1));
  IntraReferences<std::uint8_t> references;
  build_intra_references(plane.view, 4, 4, 2, 8, {false, true, true, false, false}, references);
  for (int k = 0; k <= 8; ++k) EXPECT_EQ(references.left(k), 10) << k;
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(references.top(k), 10 * k) << k;

  // A 16 × 16 block whose top-right segment runs 8 samples past the plane: 8 copied,
  // the other 8 repeat the last one.
  HandPlane<std::uint8_t> wide(72, 32, 0);
  // Row 15 holds its own x, and the block at x = 48 with N = 16 reads top(k) from x = 47 + k. For
  // k from 17 to 24 that is x = 64 to 71, inside the plane. For k = 25 and up, x reaches 72 and
  // beyond, past the width, and the top row repeats the value at x = 71.
  for (int x = 0; x < 72; ++x) *wide.view.at(x, 15) = static_cast<std::uint8_t>(x);
  build_intra_references(wide.view, 48, 16, 4, 8, {true, true, true, true, true}, references);
  for (int k = 17; k <= 24; ++k) EXPECT_EQ(references.top(k), 48 + k - 1) << k;
  for (int k = 25; k <= 32; ++k) EXPECT_EQ(references.top(k), 71) << k;
}

TEST(IntraPrediction, StrongSmoothingNeedsFlatReferences) {
  // 32 × 32 luma at (32, 32) of a plane whose row 31 and column 31 rise by 1 per sample
  // from 100 at the corner: second differences 0. Bumping p[31][−1] by 3 leaves them at
  // 6 (< 8, bilinear); by 4 makes 8 (the [1 2 1] filter).
  for (int bump : {3, 4}) {
    HandPlane<std::uint8_t> plane(128, 128, 0);
    // These values give p[−1][−1] = 100, p[x][−1] = p[−1][x] = 101 + x, and far ends of 164. Both
    // second differences are 0 before the bump.
    for (int i = 0; i <= 64; ++i) {
      *plane.view.at(31 + i, 31) = static_cast<std::uint8_t>(100 + i);
      *plane.view.at(31, 31 + i) = static_cast<std::uint8_t>(100 + i);
    }
    *plane.view.at(32 + 31, 31) = static_cast<std::uint8_t>(131 + bump + 1);
    IntraReferences<std::uint8_t> references;
    build_intra_references(plane.view, 32, 32, 5, 8, {true, true, true, true, true}, references);
    filter_intra_references(references, 0, true, 0, 8);
    // (32 × 100 + 32 × 164 + 32) >> 6 = 8480 >> 6 = 132.
    int smoothed = ((64 - 32) * 100 + 32 * 164 + 32) >> 6;                  // bilinear at top(32)
    // Planar at N = 32 is filtered, because its distance of 10 exceeds the threshold of 0. With
    // bump 4 the sum is 538, and 538 >> 2 = 134.
    int filtered = (131 + 2 * (132 + bump) + 133 + 2) >> 2;                  // [1 2 1] at top(32)
    EXPECT_EQ(references.top(32), bump == 3 ? smoothed : filtered) << bump;
  }
}

TEST(IntraPrediction, FiltersAndBoundaryFiltersApplyWhereH265Says) {
  std::mt19937 random(9);
  HandPlane<std::uint8_t> plane(64, 64, 0);
  for (auto& sample : plane.samples) sample = static_cast<std::uint8_t>(random() & 0xFF);
  const IntraAvailability all{true, true, true, true, true};
  auto line_after = [&](int log2, unsigned mode, unsigned c_idx) {
    IntraReferences<std::uint8_t> references;
    build_intra_references(plane.view, 16, 16, log2, 8, all, references);
    filter_intra_references(references, mode, false, c_idx, 8);
    return references.line;
  };
  IntraReferences<std::uint8_t> unfiltered;
  build_intra_references(plane.view, 16, 16, 3, 8, all, unfiltered);
  EXPECT_NE(line_after(3, 18, 0), unfiltered.line) << "mode 18 of an 8 × 8 luma block is filtered";
  EXPECT_EQ(line_after(3, 17, 0), unfiltered.line) << "mode 17 is not";
  EXPECT_EQ(line_after(3, 18, 1), unfiltered.line) << "4:2:0 chroma references never are";

  // Mode 10 of a 4 × 4 block: the boundary filter changes luma's top row, not chroma's;
  // at 10 bits a value above 1023 is clipped.
  HandPlane<std::uint16_t> deep(16, 16, 0);
  // The top references p[0..7][−1] are 1023 and the left references p[−1][0..7] are 1000. The next
  // line sets the corner to 0, so the luma top row gets 1000 + (1023 >> 1) = 1511 before clipping.
  for (int x = 4; x < 12; ++x) *deep.view.at(x, 3) = 1023;
  for (int y = 3; y < 12; ++y) *deep.view.at(3, y) = 1000;
  *deep.view.at(3, 3) = 0;
  IntraReferences<std::uint16_t> references;
  build_intra_references(deep.view, 4, 4, 2, 10, all, references);
  predict_intra_angular(deep.view.at(4, 4), 16, references, 10, 1, 1023);
  EXPECT_EQ(*deep.view.at(5, 4), 1000) << "chroma: the plain horizontal prediction";
  predict_intra_angular(deep.view.at(4, 4), 16, references, 10, 0, 1023);
  EXPECT_EQ(*deep.view.at(5, 4), 1023) << "luma: 1000 + (1023 − 0) / 2, clipped";
  EXPECT_EQ(*deep.view.at(5, 5), 1000) << "only the top row";

  // Mode 34 copies diagonally: predSamples[x][y] = p[x + y + 1][−1].
  build_intra_references(plane.view, 16, 16, 3, 8, all, unfiltered);
  // The stride is 64 and the component is chroma. Mode 34 has no edge filter in either case, and
  // the references are unfiltered, so each sample is one reference copied straight.
  predict_intra_angular(plane.view.at(16, 16), 64, unfiltered, 34, 1, 255);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(*plane.view.at(16 + x, 16 + y), unfiltered.top(x + y + 2));
}

}  // namespace
}  // namespace quib::hevc::intra_prediction_test
