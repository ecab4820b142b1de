// The reader as a separate process on the HEIF files of tools/make_hostile_files.py whose slice
// segment headers list millions of entry points, or whose grid tiles share a parameter-set
// record of 1 MiB: each is answered as its small twin is, with the same picture, its peak
// resident set within a small margin of the twin's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::hevc_hostile_files_test {
namespace {

TEST(HevcHostileFiles, AreAnsweredAsTheirSmallTwinWithinASmallPeak) {
  struct Case {
    std::string twin;
    std::vector<std::string> hostile;
  };
  const std::vector<Case> cases = {
      {"heic_slices_small.heic", {"heic_entry_points_8000000.heic", "heic_dependent_segments_8000.heic"}},
      {"heic_grid_4032_tiles.heic", {"heic_grid_4032_tiles_of_1_mib_hvcc.heic"}},
  };
  for (const Case& c : cases) {
    const std::filesystem::path twin = test::hostile_file_path(c.twin);
    const test::ProcessResult twin_reply = test::run_reader(test::kAmpleReaderArguments, {.file = twin});
    test::expect_package_reply(twin_reply);
    const test::Inspection twin_photo = test::inspect_photo(twin);
    ASSERT_FALSE(twin_photo.pixels.empty()) << twin_photo.process.err;
    for (const std::string& name : c.hostile) {
      SCOPED_TRACE(name);
      const std::filesystem::path file = test::hostile_file_path(name);
      const test::ProcessResult reply = test::run_reader(test::kAmpleReaderArguments, {.file = file});
      test::expect_package_reply(reply);
      EXPECT_LT(reply.peak_rss_kib - twin_reply.peak_rss_kib, test::kHostileHeaderPeakKib);
      ::testing::Test::RecordProperty("peak_rss_kib_" + name, std::to_string(reply.peak_rss_kib));
      EXPECT_EQ(test::inspect_photo(file).pixels, twin_photo.pixels);
    }
  }
}

}  // namespace
}  // namespace quib::hevc_hostile_files_test
