/*
 * Tests check_multi_process_elements against 'mpet' tags built byte by byte with the
 * pipeline-bytes helpers. Each case builds one tag, and verdict turns the returned status into
 * "accepted" or its error text, which is compared with the expected text. The three tests cover
 * how position-table entries are counted, how the curves of curve sets are bounded, and that reads
 * stay inside the tag up to the point where reading stops.
 */
#include "layer-photo/icc/icc_multi_process_elements.h"

#include <gtest/gtest.h>

#include "tests/layer-photo/icc/icc_pipeline_bytes.h"

namespace quib::icc_multi_process_elements_test {
namespace {

using testing::be_bytes;
using testing::Bytes;
using testing::curve_set_element;
using testing::floats;
using testing::formula_segment;
using testing::gamma_curve;
using testing::grid_element;
using testing::joined;
using testing::matrix_element;
using testing::pipeline_tag;
using testing::sampled_segment;
using testing::segmented_curve;

// Expected for structural faults and for grids or entry counts over their limit.
const std::string kInvalid = "Invalid ICC profile";
// Expected when the curves of curve sets exceed their limits.
const std::string kCurveTooLarge = "Curve Lut is too large";

// Twelve floats: nine identity coefficients, three rows of three, then three zero offsets.
Bytes identity_matrix() { return matrix_element(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}); }

// Every entry of the position table names the same body, so the tag holds that body once.
std::vector<std::size_t> repeated(std::size_t entry, std::size_t count) { return std::vector<std::size_t>(count, entry); }

// Entry i names body i, so each entry has its own copy of the element.
std::vector<std::size_t> each_of(std::size_t count) {
  std::vector<std::size_t> entries(count);
  for (std::size_t i = 0; i < count; ++i) entries[i] = i;
  return entries;
}

// A tag of three channels whose entries all name one element.
Bytes entries_of(const Bytes& element, std::size_t count) { return pipeline_tag(3, 3, {element}, repeated(0, count)); }

// A curve of `count` formula segments, the identity each.
Bytes curve_of_segments(std::size_t count) {
  // Between count segments lie count - 1 breakpoints, all at 1.0; count must be at least one,
  // since count - 1 is unsigned.
  return segmented_curve(std::vector<float>(count - 1, 1.0f),
                         std::vector<Bytes>(count, formula_segment(0, {1, 1, 0, 0})));
}

// A curve whose middle segment samples `points` values between two formula segments.
Bytes sampled_curve(std::uint32_t points) {
  const Bytes outside = formula_segment(0, {1, 1, 0, 0});
  // Breakpoints 0 and 1 bound the middle segment, whose `points` values of 0.5 are all written, so
  // only the point count varies.
  return segmented_curve({0, 1}, {outside, sampled_segment(points, std::vector<float>(points, 0.5f)), outside});
}

Bytes grid_of(std::uint8_t side, std::uint16_t outputs) {
  // Four bytes per float for side^3 grid points times outputs: side 50 and 3 outputs give 50^3 × 3
  // = 375000 values, 1500000 bytes.
  return grid_element(3, outputs, side, Bytes(4 * std::size_t{side} * side * side * outputs));
}

std::string verdict(const Bytes& tag) {
  // A true status means accepted; otherwise its error text is the verdict.
  Status checked = check_multi_process_elements(tag);
  return checked ? std::string("accepted") : checked.error();
}

// One row of a table test; name labels failures through SCOPED_TRACE.
struct Case {
  const char* name;
  Bytes tag;
  std::string expected;
};

// Every entry of a position table counts, however many name the same element.
TEST(CheckMultiProcessElements, CountsEveryEntryOfThePositionTable) {
  // Entries multiply the grid: 26 × 375000 = 9750000 values pass, while 27 give 10125000 and are
  // refused.
  const Bytes grid = grid_of(50, 3);  // 375000 entries
  // 256 entries pass and 257 fail whether they name one body or 257 copies. A pipeline of 16
  // outputs passes with 257 entries, and entries naming bACS or eACS still count.
  const std::vector<Case> cases = {
      {"one matrix", entries_of(identity_matrix(), 1), "accepted"},
      {"256 entries of one matrix", entries_of(identity_matrix(), 256), "accepted"},
      {"257 entries of one matrix", entries_of(identity_matrix(), 257), kInvalid},
      {"257 distinct matrices", pipeline_tag(3, 3, std::vector<Bytes>(257, identity_matrix()), each_of(257)), kInvalid},
      {"257 entries ignored for their channel counts", pipeline_tag(3, 16, {identity_matrix()}, repeated(0, 257)),
       "accepted"},
      {"257 entries of the elements the engine skips",
       pipeline_tag(3, 3, {testing::element_head("bACS"), testing::element_head("eACS")}, repeated(1, 257)), kInvalid},
      {"26 entries of a grid of 375000 entries", entries_of(grid, 26), "accepted"},
      {"27 entries of it, 10125000 entries", entries_of(grid, 27), kInvalid},
      {"a grid of 255^3 x 7 with no data", entries_of(grid_element(3, 7, 255, {}), 1), kInvalid},
      {"a grid within the limit short of one value", entries_of(grid_element(3, 3, 2, Bytes(4 * 23)), 1), kInvalid},
      {"a grid of a side of one", entries_of(grid_element(3, 3, 1, {}), 1), "accepted"},
      {"a grid of 16 inputs", entries_of(grid_element(16, 3, 255, {}), 1), "accepted"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, and the trace names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(c.tag), c.expected);
  }
}

// The engine samples every curve of every entry at 4096 points through all the curve's
// segments, and copies its sampled points.
TEST(CheckMultiProcessElements, BoundsTheCurvesOfCurveSets) {
  const Bytes one_segment = curve_set_element(3, gamma_curve(2.2f));
  // 21 entries of a three-channel set plus one of a single channel make 21 × 3 + 1 = 64 curves; 22
  // entries make 66 and are refused.
  std::vector<std::size_t> sixty_four = repeated(0, 21);
  sixty_four.push_back(1);
  // A single curve of 256 segments passes and 257 fail; three channels of 86 segments (258) also
  // fail. Sampled points pass up to 40000 per curve and 240000 in all, so seven curves of 40000
  // fail.
  const std::vector<Case> cases = {
      {"one curve set", entries_of(one_segment, 1), "accepted"},
      {"64 curves", pipeline_tag(3, 3, {one_segment, curve_set_element(1, gamma_curve(1))}, sixty_four), "accepted"},
      {"66 curves", entries_of(one_segment, 22), kCurveTooLarge},
      {"a set of 65 channels", entries_of(curve_set_element(65, gamma_curve(1)), 1), kCurveTooLarge},
      {"a set of 65535 channels, its table past the tag", entries_of(joined({testing::element_head("cvst"),
                                                                            be_bytes(65535, 2), be_bytes(65535, 2)}),
                                                                     1),
       kCurveTooLarge},
      {"a curve of 256 segments", entries_of(curve_set_element(1, curve_of_segments(256)), 1), "accepted"},
      {"a curve of 257 segments", entries_of(curve_set_element(1, curve_of_segments(257)), 1), kCurveTooLarge},
      {"three channels of one curve of 86 segments", entries_of(curve_set_element(3, curve_of_segments(86)), 1),
       kCurveTooLarge},
      {"a curve of 40000 sampled points", entries_of(curve_set_element(1, sampled_curve(40000)), 1), "accepted"},
      {"a curve of 40001", entries_of(curve_set_element(1, sampled_curve(40001)), 1), kCurveTooLarge},
      {"six curves of 40000, 240000 points", entries_of(curve_set_element(3, sampled_curve(40000)), 2), "accepted"},
      {"seven curves of 40000, 280000 points", entries_of(curve_set_element(1, sampled_curve(40000)), 7),
       kCurveTooLarge},
      {"sampled points missing their data",
       entries_of(curve_set_element(1, segmented_curve({}, {sampled_segment(1000, {})})), 1), kInvalid},
      {"0xFFFFFFFF sampled points",
       entries_of(curve_set_element(1, segmented_curve({}, {sampled_segment(0xFFFFFFFF, {})})), 1), kCurveTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(c.tag), c.expected);
  }
}

// Whatever the engine reads must lie inside the tag, up to where the engine stops reading:
// at an element, curve or segment it does not know, or at channel counts it refuses.
TEST(CheckMultiProcessElements, ReadsInsideTheTagUpToWhereTheEngineStops) {
  const Bytes matrix = identity_matrix();
  const Bytes one = entries_of(matrix, 1);
  // The first position entry's offset, at bytes 16 to 19 after the eight-byte head, the channel
  // counts and the entry count, is set to the tag's size, pointing just past its end.
  Bytes past_the_tag = one;
  const Bytes offset = be_bytes(one.size(), 4);
  std::copy(offset.begin(), offset.end(), past_the_tag.begin() + 16);
  // The matrix is the tag's last body and 60 bytes long, so no padding follows and dropping four
  // bytes cuts its last offset.
  const Bytes cut_matrix(one.begin(), one.end() - 4);
  const Bytes unknown = testing::element_head("calc");
  // 255^3 × 7 values with no data: refused whenever reading reaches it.
  const Bytes huge_grid = grid_element(3, 7, 255, {});
  // Entry order decides the verdict: an unknown element, a 16-input matrix or a curve set of
  // unequal channels ahead of the huge grid stops reading, so the grid is never read; the grid
  // first is refused.
  const std::vector<Case> cases = {
      {"an entry past the tag", past_the_tag, kInvalid},
      {"a matrix cut by the tag's end", cut_matrix, kInvalid},
      {"a position table cut by the tag's end", Bytes(one.begin(), one.begin() + 20), kInvalid},
      {"a header cut by the tag's end", Bytes(one.begin(), one.begin() + 10), kInvalid},
      {"an unknown element before a grid of no data", pipeline_tag(3, 3, {unknown, huge_grid}, {0, 1}), "accepted"},
      {"a grid of no data before an unknown element", pipeline_tag(3, 3, {unknown, huge_grid}, {1, 0}), kInvalid},
      {"a matrix of 16 inputs before a grid of no data",
       pipeline_tag(3, 3, {matrix_element(16, 3, {}), huge_grid}, {0, 1}), "accepted"},
      {"a curve set of unequal channels before it",
       pipeline_tag(3, 3, {joined({testing::element_head("cvst"), be_bytes(3, 2), be_bytes(4, 2)}), huge_grid}, {0, 1}),
       "accepted"},
      {"a curve that is no segmented curve",
       entries_of(curve_set_element(1, joined({testing::element_head("curv"), Bytes(64)})), 1), "accepted"},
      {"a curve of no segments", entries_of(curve_set_element(1, segmented_curve({}, {})), 1), "accepted"},
      {"a formula of function 3, then segments past the tag",
       entries_of(curve_set_element(1, joined({testing::element_head("curf"), be_bytes(3, 2), Bytes(2), floats({0, 1}),
                                                formula_segment(3, {})})),
                  1),
       "accepted"},
      {"a formula cut by the tag's end",
       entries_of(curve_set_element(1, segmented_curve({}, {formula_segment(0, {1, 1})})), 1), kInvalid},
      {"a pipeline of no channels", pipeline_tag(0, 3, {}, {}), "accepted"},
  };
  // Each case runs on its own, so one mismatch does not hide the rest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(c.tag), c.expected);
  }
}

}  // namespace
}  // namespace quib::icc_multi_process_elements_test
