// The reader as a separate process on PNG, WebP and JPEG files of tools/make_hostile_files.py
// that hold a great many chunks, frames or segments: each is answered as the file of the same
// structure with few of them is, within a small peak resident set above that file's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/hostile_header.h"
#include "tests/support/package_reply.h"
#include "tests/support/photo_inspection.h"
#include "tests/support/run_reader.h"

namespace quib::many_chunks_test {
namespace {

struct ManyChunks {
  std::string file;
  // The same structure a few times (or not at all, for a structure whose every copy the
  // reader reads to drop it).
  std::string few;
  // The reply's status byte when the file imports (1: more frames), or the refusal.
  std::uint8_t status = 0;
  std::string refusal{};
  // The decoded picture as photo_inspect reads it back.
  std::vector<std::uint8_t> pixels{};
};

const ManyChunks kFiles[] = {
    {.file = "png_chunks_200000.png", .few = "png_chunks_100.png", .pixels = {0x80}},
    {.file = "webp_chunks_200000.webp", .few = "webp_chunks_100.webp", .pixels = {128, 64, 32, 255}},
    {.file = "webp_frames_50000.webp", .few = "webp_frames_1.webp", .status = 1, .pixels = {128, 64, 32, 255}},
    {.file = "jpeg_exif_segments_16.jpg", .few = "jpeg_exif_segments_1.jpg", .pixels = {0x80}},
    {.file = "jpeg_exif_over_budget_segments_16.jpg", .few = "jpeg_small.jpg", .pixels = {0x80}},
    {.file = "jpeg_gainmap_xmp_segments_16.jpg",
     .few = "jpeg_gainmap_xmp_segments_1.jpg",
     .refusal = "JPEG gain-map image or metadata is missing"},
};

void expect_answer(const test::ProcessResult& reader, const ManyChunks& expected) {
  if (expected.refusal.empty()) {
    test::expect_package_reply(reader, expected.status);
    return;
  }
  EXPECT_EQ(reader.exit_code, 1);
  EXPECT_TRUE(reader.out.empty());
  EXPECT_EQ(reader.err, expected.refusal + "\n");
}

// The answer, the decoded picture and its metadata (an Exif block, where one is kept, is the
// first segment's in both files) are those of the file with few chunks.
TEST(ManyChunks, AreAnsweredAsTheFileWithFewWithinASmallPeak) {
  for (const ManyChunks& expected : kFiles) {
    SCOPED_TRACE(expected.file);
    std::filesystem::path many = test::hostile_file_path(expected.file);
    std::filesystem::path few = test::hostile_file_path(expected.few);
    test::ProcessResult many_reply = test::run_reader(test::kAmpleReaderArguments, {.file = many});
    test::ProcessResult few_reply = test::run_reader(test::kAmpleReaderArguments, {.file = few});
    expect_answer(many_reply, expected);
    expect_answer(few_reply, expected);
    EXPECT_LT(many_reply.peak_rss_kib - few_reply.peak_rss_kib, test::kHostileHeaderPeakKib);
    ::testing::Test::RecordProperty("peak_rss_kib_" + expected.file, std::to_string(many_reply.peak_rss_kib));
    if (!expected.refusal.empty()) continue;
    test::Inspection many_inspection = test::inspect_photo(many);
    EXPECT_EQ(many_inspection.pixels, expected.pixels);
    EXPECT_EQ(many_inspection.process.out, test::inspect_photo(few).process.out);
  }
}

}  // namespace
}  // namespace quib::many_chunks_test
