// The reader as a separate process on JPEG files that must be refused before they take memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hostile_header.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::jpeg_reader_test {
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
  std::vector<test::HostileHeader> cases{
      {"cmyk_65500_square", test::read_file(fixture("cmyk_65500_square.jpg")), test::kAmpleReaderArguments,
       "JPEG image exceeds 2147483647 pixels"},
      {"cmyk_65500_by_32000", test::read_file(fixture("cmyk_65500_by_32000.jpg")), test::kAmpleReaderArguments,
       "JPEG exceeds the codec memory budget; use a smaller image: decoding needs 8384000000 bytes, 2930827629 are left"},
  };
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

}  // namespace
}  // namespace quib::jpeg_reader_test
