// The reader as a separate process on PNG files of tools/make_hostile_files.py whose embedded
// profiles make the colour engine's tables large: float pipelines of many entries naming one
// element, of many elements, of curves of many segments and of grids without their data, and
// a lookup table whose grid lies past its tag. Each is refused with the engine's text, within
// a small peak resident set above the photo whose pipeline is one matrix, which is answered.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::icc_hostile_profiles_test {
namespace {

const std::string kInvalid = "ICC color transform failed: Invalid ICC profile";
const std::string kCurveTooLarge = "ICC color transform failed: Curve Lut is too large";

struct HostileProfile {
  std::string file;
  std::string refusal;
};

const HostileProfile kFiles[] = {
    {"png_icc_pipeline_20000_entries_of_one_matrix.png", kInvalid},
    {"png_icc_pipeline_100000_entries_of_one_matrix.png", kInvalid},
    {"png_icc_pipeline_10000_matrices.png", kInvalid},
    {"png_icc_pipeline_curves_of_65535_segments.png", kCurveTooLarge},
    {"png_icc_pipeline_8_entries_of_curves_of_65535_segments.png", kCurveTooLarge},
    {"png_icc_pipeline_grid_of_255_cubed_7_outputs_without_data.png", kInvalid},
    {"png_icc_pipeline_32_entries_of_a_grid_of_100_cubed.png", kInvalid},
    {"png_icc_table_grid_past_its_tag.png", kInvalid},
};

TEST(HostileProfiles, AreRefusedWithinASmallPeakAboveTheOneMatrixPipeline) {
  const test::ProcessResult one_matrix = test::run_reader(
      test::kAmpleReaderArguments, {.file = test::hostile_file_path("png_icc_pipeline_1_matrix.png")});
  test::expect_package_reply(one_matrix);
  for (const HostileProfile& hostile : kFiles) {
    SCOPED_TRACE(hostile.file);
    const test::ProcessResult reply =
        test::run_reader(test::kAmpleReaderArguments, {.file = test::hostile_file_path(hostile.file)});
    EXPECT_EQ(reply.exit_code, 1);
    EXPECT_TRUE(reply.out.empty());
    EXPECT_EQ(reply.err, hostile.refusal + "\n");
    EXPECT_LT(reply.peak_rss_kib - one_matrix.peak_rss_kib, test::kHostileHeaderPeakKib);
    ::testing::Test::RecordProperty("peak_rss_kib_" + hostile.file, std::to_string(reply.peak_rss_kib));
  }
}

}  // namespace
}  // namespace quib::icc_hostile_profiles_test
