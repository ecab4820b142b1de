// The reader as a separate process on JPEG files that must be refused before they take memory.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib {
namespace {

std::filesystem::path fixture(const std::string& file) { return test::fixture_path("jpeg/" + file); }

void expect_refusal(const test::ProcessResult& result, const std::string& text) {
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(result.err, text + "\n");
}

TEST(JpegReader, RefusesAFileOneByteOverTheCodecMemoryBudgetBeforeReadingIt) {
  std::filesystem::path file = fixture("gray.jpg");
  std::string one_byte_short = std::to_string(std::filesystem::file_size(file) - 1);
  expect_refusal(test::run_reader({"1000000000", one_byte_short, "65536"}, {.file = file}),
                 "JPEG exceeds the codec memory budget; use a smaller image");
}

// A small file whose frame header claims a picture of many gigabytes is refused while the
// process stays small.
TEST(JpegReader, RefusesHostileHeadersWithinASmallPeakResidentSet) {
  constexpr long kPeakLimitKib = 256 * 1024;
  for (const char* name : {"cmyk_65500_square.jpg", "cmyk_65500_by_32000.jpg"}) {
    SCOPED_TRACE(name);
    test::ProcessResult result = test::run_reader(test::kAmpleReaderArguments, {.file = fixture(name)});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err.find("JPEG"), std::string::npos) << result.err;
    EXPECT_LT(result.peak_rss_kib, kPeakLimitKib);
    RecordProperty(std::string("peak_rss_kib_") + name, std::to_string(result.peak_rss_kib));
  }
}

}  // namespace
}  // namespace quib
