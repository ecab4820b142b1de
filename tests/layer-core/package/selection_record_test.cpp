/*
 * Tests validate_selection_descriptor, which checks a selection's transform and shape without
 * reading sample values. It also tests selection_coverage_data, which writes a coverage's extent,
 * bounds, depth and chunk index as package JSON. A Selection holds either contours or a coverage
 * of packed 32-bit sample words with width, height, bounds and depth. coverage_of zero-fills a
 * chosen number of words, so the word count can be made to disagree with the shape.
 */
#include "layer-core/package/selection_record.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package/selection_coverage_record.h"
#include "tests/support/case_row.h"

namespace quib {
namespace {

std::string text_of(const PackageJson& value) {
  std::vector<std::uint8_t> text = write_package_json(value);
  return std::string(text.begin(), text.end());
}

// `words` is independent of width and height, so cases can give too few or too many.
CoverageShape coverage_of(std::uint32_t width, std::uint32_t height, CoverageBounds bounds,
                          CoverageDepth depth, std::size_t words) {
  auto samples = std::make_shared<const std::vector<std::uint32_t>>(words, 0u);
  return std::make_shared<const SelectionCoverage>(samples, width, height, bounds, depth);
}

Contours contours_of(std::vector<std::vector<ContourPoint>> shapes) {
  auto list = std::make_shared<std::vector<Contour>>();
  for (auto& points : shapes)
    list->push_back(std::make_shared<const std::vector<ContourPoint>>(std::move(points)));
  return list;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr auto U4 = CoverageDepth::U4;
constexpr auto U8 = CoverageDepth::U8;
// Three points pass, while the two-point contour below is refused.
const std::vector<ContourPoint> kTriangle{{0, 0}, {4, 0}, {0, 4}};

TEST(SelectionDescriptor, Checks) {
  // A null error means the selection must pass.
  struct Case {
    Selection selection;
    const char* error;
  } cases[] = {
      {{contours_of({kTriangle}), {}}, nullptr},
      {{contours_of({}), {}}, nullptr},
      {{contours_of({{{0, 0}, {1, 1}}}), {}}, "Invalid selection contour"},
      {{contours_of({kTriangle, {{0, 0}, {kNaN, 1}, {2, 2}}}), {}}, "Invalid selection contour"},
      // The transform is looked at before the shape.
      {{contours_of({{{0, 0}}}), Affine{0, 0, 0, 0, 0, 0}}, "Invalid selection transform"},
      {{coverage_of(9, 2, {}, U4, 3), Affine{0, 0, 0, 0, 0, 0}}, "Invalid selection transform"},
      // Width 9 at 4 bits is 2 words per row.
      {{coverage_of(9, 2, {0, 0, 9, 2}, U4, 4), {}}, nullptr},
      {{coverage_of(9, 2, {0, 0, 9, 2}, U4, 3), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 0, 9, 2}, U4, 5), {}}, "Invalid selection descriptor"},
      // Width 9 at 8 bits is 3 words per row.
      {{coverage_of(9, 2, {0, 0, 9, 2}, U8, 6), {}}, nullptr},
      {{coverage_of(9, 2, {0, 0, 9, 2}, U8, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 0, 10, 2}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 0, 9, 3}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {5, 0, 4, 2}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {0, 2, 9, 1}, U4, 4), {}}, "Invalid selection descriptor"},
      {{coverage_of(9, 2, {3, 1, 3, 1}, U4, 4), {}}, nullptr},
      {{coverage_of(0, 2, {}, U4, 0), {}}, "Invalid selection descriptor"},
      {{coverage_of(1, 0, {}, U4, 0), {}}, "Invalid selection descriptor"},
      {{coverage_of(131072, 1, {}, U4, 16384), {}}, nullptr},
      {{coverage_of(131073, 1, {}, U4, 16385), {}}, "Invalid selection descriptor"},
  };
  // U4 packs 8 samples per word and U8 packs 4, so width 9 needs 2 or 3 words per row. Bounds are
  // two corners within the extent: {5,0,4,2} and {0,2,9,1} put the far corner before the near one
  // and fail, while the empty {3,1,3,1} passes. Width 131072 at U4 is 16384 words and passes, but
  // 131073 fails.
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Status status = validate_selection_descriptor(c.selection);
    if (c.error) {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error(), c.error);
    } else {
      EXPECT_TRUE(status) << status.error();
    }
  }
}

TEST(SelectionDescriptor, LeavesSampleValuesToTheFullCheck) {
  // Width 8 at U4 is one word per row, so 2 rows need 2 words; all-ones samples fail
  // check_selection but not the descriptor check.
  auto samples = std::make_shared<const std::vector<std::uint32_t>>(2, 0xFFFFFFFFu);
  Selection selection{
      std::make_shared<const SelectionCoverage>(samples, 8, 2, CoverageBounds{0, 0, 8, 2}, U4), {}};
  EXPECT_TRUE(validate_selection_descriptor(selection));
  EXPECT_FALSE(check_selection(selection));
}

TEST(SelectionCoverageData, NamesItsChunk) {
  // Width 100 at U8 is 25 words per row, times 50 rows.
  CoverageShape coverage = coverage_of(100, 50, {0, 0, 100, 50}, U8, 50 * 25);
  // The extent is the full width and height, the bounds are written as given and the chunk is the
  // passed index.
  EXPECT_EQ(text_of(selection_coverage_data(*coverage, 3)),
            R"({"bounds":[0,0,100,50],"chunk":3,"depth":"u8","extent":[100,50]})");
  coverage = coverage_of(9, 2, {1, 0, 7, 2}, U4, 4);
  EXPECT_EQ(text_of(selection_coverage_data(*coverage, 0)),
            R"({"bounds":[1,0,7,2],"chunk":0,"depth":"u4","extent":[9,2]})");
}

}  // namespace
}  // namespace quib
