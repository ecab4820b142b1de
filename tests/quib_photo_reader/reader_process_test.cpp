#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_reader.h"

namespace quib::test::reader_process_test {
namespace {

const std::vector<std::string> kLimits = {"100000000", "300000000", "65536"};
const std::string kFormatList =
    "Supported photo formats: OpenEXR, TIFF, PNG, WebP, BMP, JPEG, GIF, HEIF, AVIF\n";

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

void expect_refusal(const ProcessResult& result, const std::string& error) {
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(result.err, error);
}

TEST(ReaderProcess, RefusesBadArgumentsBeforeTouchingAnyHandle) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{"1", "2"}, "Invalid photo decoder arguments\n"},
           {{"1", "2", "3", "4"}, "Invalid photo decoder arguments\n"},
           {{"-5", "2", "3"}, "invalid digit found in string\n"},
           {{"", "2", "3"}, "cannot parse integer from empty string\n"},
           {{"1", "2", "4294967296"}, "number too large to fit in target type\n"},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // A pipe on standard input would fail the seek: the arguments must be refused first.
    auto result = run_reader(c.args, {write_temp_file(bytes_of("12345678")), 0, true});
    expect_refusal(result, c.error);
  }
}

TEST(ReaderProcess, NeedsEightBytes) {
  for (std::size_t size : {0u, 7u}) {
    SCOPED_TRACE(::testing::Message() << size << " bytes");
    auto result = run_reader(kLimits, {write_temp_file(std::vector<std::uint8_t>(size, 0x89))});
    expect_refusal(result, "failed to fill whole buffer\n");
  }
}

TEST(ReaderProcess, ListsTheFormatsForUnknownInput) {
  for (std::string_view magic : {std::string_view("12345678"), std::string_view("II\x2A\x01\0\0\0\0", 8)}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(magic)));
    auto result = run_reader(kLimits, {write_temp_file(bytes_of(magic))});
    expect_refusal(result, kFormatList);
  }
}

// The importer answers for every recognised magic; which text it gives is its own. The
// magic is followed by more bytes (a PNG chunk header claiming 4 GiB), so that an importer
// that reads on does not end at the driver's own short-read text.
TEST(ReaderProcess, HandsEveryRecognisedMagicToAnImporter) {
  // Enough bytes after the magic for every importer's first header (a DIB's is 40 bytes).
  const std::string more_bytes = std::string("\xFF\xFF\xFF\xFFtEXt", 8) + std::string(64, '\0');
  for (std::string_view magic : {std::string_view("\x89PNG\r\n\x1A\n", 8), std::string_view("GIF89a\0\0", 8),
                                 std::string_view("\x28\0\0\0\0\0\0\0", 8),
                                 std::string_view("\0\0\0\x1C" "ftyp", 8)}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(magic)));
    auto result = run_reader(kLimits, {write_temp_file(bytes_of(std::string(magic) + more_bytes))});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.empty());
    EXPECT_NE(result.err, kFormatList);
    EXPECT_NE(result.err, "failed to fill whole buffer\n");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.back(), '\n');
  }
}

TEST(ReaderProcess, ReadsThePhotoFromWhereStandardInputStands) {
  std::vector<std::uint8_t> file(100, 'j');
  for (char c : std::string_view("GIF87a\0\0", 8)) file.push_back(static_cast<std::uint8_t>(c));
  auto path = write_temp_file(file);
  EXPECT_EQ(run_reader(kLimits, {path, 0}).err, kFormatList);
  auto from_offset = run_reader(kLimits, {path, 100});
  EXPECT_EQ(from_offset.exit_code, 1);
  EXPECT_NE(from_offset.err, kFormatList);
}

TEST(ReaderProcess, RefusesAnInputThatCannotSeek) {
  auto result = run_reader(kLimits, {write_temp_file(bytes_of(std::string_view("GIF87a\0\0", 8))), 0, true});
  expect_refusal(result, "Illegal seek\n");
}

}  // namespace
}  // namespace quib::test::reader_process_test
