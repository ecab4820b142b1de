/*
 * Tests prescan_png, which reads the chunks ahead of the image data from the reader's current
 * position, counts their bytes against a codec budget and notes whether an iCCP chunk is among
 * them. reader_at places the photo after filler bytes and seeks there, so the tests can check that
 * the scan leaves the reader where it started. Chunks after the image data are not counted. A
 * declared chunk length is charged before its data is read.
 */
#include "layer-photo/photo/png/png_prescan.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file.h"
#include "tests/support/png_bytes.h"

namespace quib::png_prescan_test {
namespace {

using test::Bytes;

// The photo starts `offset` bytes into the input, as when the reader's input stands there.
BufferedReader reader_at(const Bytes& photo, std::size_t offset = 0) {
  // Filler bytes 0x55 in front, so a scan that read from the start of the file would find no
  // signature.
  Bytes file(offset, 0x55);
  file.insert(file.end(), photo.begin(), photo.end());
  auto memory = std::make_unique<MemoryFile>(file);
  // The reader is built after the seek, so its logical position starts at `offset`.
  EXPECT_TRUE(memory->seek(SeekOrigin::Start, static_cast<std::int64_t>(offset)).has_value());
  return BufferedReader(std::move(memory));
}

// IHDR (13 + 12 bytes) and a 1000-byte text chunk (1012 bytes) before the image data, and
// a large chunk after it.
Bytes png_with_metadata(const std::string& text_type = "tEXt") {
  return test::png_file({.rows = {{1, 2, 3}},
                         .before_data = {{text_type, Bytes(1000, 'a')}},
                         .after_data = {{"zTXt", Bytes(50000, 'b')}}});
}

// The 50000-byte zTXt after the image data would break a 1037-byte budget if counted, so passing
// here shows only the chunks before the image data count.
TEST(PngPrescan, AcceptsMetadataOfExactlyTheCodecBudget) {
  BufferedReader input = reader_at(png_with_metadata(), 100);
  auto scan = prescan_png(input, 25 + 1012);
  ASSERT_TRUE(scan.has_value()) << scan.error();
  EXPECT_FALSE(scan->has_iccp);
  // The scan leaves the reader back at offset 100, ready for the decoder to read the same chunks.
  EXPECT_EQ(input.logical_position().value(), 100u);
}

TEST(PngPrescan, RefusesMetadataOneByteOverTheCodecBudget) {
  BufferedReader input = reader_at(png_with_metadata());
  // 1036 bytes, one under IHDR plus the text chunk.
  EXPECT_EQ(prescan_png(input, 25 + 1011).error(), "PNG metadata exceeds the codec budget");
}

TEST(PngPrescan, NotesAnIccpChunk) {
  BufferedReader input = reader_at(png_with_metadata("iCCP"));
  auto scan = prescan_png(input, 1 << 20);
  ASSERT_TRUE(scan.has_value());
  EXPECT_TRUE(scan->has_iccp);
}

TEST(PngPrescan, RefusesAWrongSignature) {
  Bytes file = png_with_metadata();
  // Byte 7 is the last signature byte.
  file[7] = ' ';
  BufferedReader input = reader_at(file);
  EXPECT_EQ(prescan_png(input, 1 << 20).error(), "Invalid PNG signature");
}

TEST(PngPrescan, FailsWithTheInputTextWhenTheFileEndsBeforeTheImageData) {
  Bytes file = png_with_metadata();
  // 8 + 25 + 500 bytes ends halfway through the 1012-byte text chunk.
  file.resize(8 + 25 + 500);
  BufferedReader input = reader_at(file);
  EXPECT_EQ(prescan_png(input, 1 << 20).error(), "failed to fill whole buffer");
}

TEST(PngPrescan, CountsAChunkLengthThatCouldNotBeInTheFile) {
  // A signature, then a chunk declaring 0xFFFFFFFF bytes with no data behind it: the length is
  // charged before any read, so the budget refusal comes rather than the end-of-input text.
  Bytes file = test::concat({Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, test::be32(0xFFFFFFFF),
                             test::text_bytes("tEXt")});
  BufferedReader input = reader_at(file);
  EXPECT_EQ(prescan_png(input, 1 << 20).error(), "PNG metadata exceeds the codec budget");
}

}  // namespace
}  // namespace quib::png_prescan_test
