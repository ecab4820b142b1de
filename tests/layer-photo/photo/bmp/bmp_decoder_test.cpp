/*
 * Tests BmpDecoder and its helpers on files made by bmp_file. They cover how BmpField widens one
 * masked channel to 8 bits, how bmp_field_layout refuses bad masks, palette lookups, run-length
 * streams, alpha masks, seeking to the stored pixel offset and row order. Each file goes through
 * decode, which opens the decoder on an in-memory file, sizes the output by width, height and
 * channels, and reads the whole picture, so any open or read error comes back as the test's
 * Result. Palette pictures are checked through indices, which turns each pixel's red sample back
 * into its palette index.
 */
#include "layer-photo/photo/bmp/bmp_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/bmp/bmp_bytes.h"

namespace quib::bmp_decoder_test {
namespace {

using test::BmpHeaderSpec;
using test::Bytes;

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool alpha = false;
  Bytes pixels;
};

// TRY returns early with the error, so a failure in open or read_picture becomes the error text
// that the tests compare.
Result<Picture> decode(const Bytes& file) {
  BmpDecoder decoder = TRY(BmpDecoder::open(BufferedReader(std::make_unique<MemoryFile>(file))));
  Picture picture{decoder.width(), decoder.height(), decoder.has_alpha(), {}};
  // Widening the width to size_t before multiplying keeps width × height × channels from wrapping
  // in 32 bits.
  picture.pixels.resize(std::size_t{picture.width} * picture.height * decoder.channels());
  TRY(decoder.read_picture(picture.pixels));
  return picture;
}

TEST(BmpField, WidensAFieldOfNBitsToRoundedEighths) {
  struct Case {
    std::uint32_t mask;
    std::uint32_t value;
    std::uint8_t widened;
  };
  // round(v × 255 / (2^n − 1)), worked by hand.
  const Case cases[] = {
      {0x1, 1, 255},          {0x1F, 3, 25},  // 24.68
      {0x7E0, 4, 16},          // 16.19
      {0xF000, 7, 119},        {0xFF, 200, 200},
      {0x3FF, 512, 128},       // 127.62
      {0xFFFF0000, 32768, 128},  // 127.502
      {0xFFFFFFFF, 0x7FFFFFFF, 127},  // 127.49999997
      {0xFFFFFFFF, 0xFFFFFFFF, 255},
  };
  // The 32-bit masks check exact rounding at full width: 0x7FFFFFFF × 255 / (2^32 − 1) is just
  // under 127.5 and is expected to give 127, not 128.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    BmpField field(c.mask);
    // The value is shifted into the mask's position, as it sits in a pixel; e.g. mask 0x7E0 has
    // shift 5, so value 4 becomes 0x80. The shift is done in 64 bits and cast back.
    std::uint32_t shift = static_cast<std::uint32_t>(__builtin_ctz(c.mask));
    EXPECT_EQ(field.widen(static_cast<std::uint32_t>(std::uint64_t{c.value} << shift)), c.widened);
  }
}

TEST(BmpFieldLayout, RefusesEmptyOverlappingScatteredAndOversizedMasks) {
  struct Case {
    const char* name;
    BmpMasks masks;
    unsigned bit_count;
    bool valid;
  };
  const Case cases[] = {
      {"5-6-5", {0xF800, 0x07E0, 0x001F, 0}, 16, true},
      {"8-8-8-8", {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 32, true},
      {"1-bit fields", {0x4, 0x2, 0x1, 0x8}, 16, true},
      {"no green", {0xF800, 0, 0x001F, 0}, 16, false},
      {"red and green overlap", {0xFF00, 0x0FF0, 0x000F, 0}, 16, false},
      {"alpha overlaps blue", {0xFF0000, 0xFF00, 0xFF, 0x1FF}, 32, false},
      {"scattered red", {0x00FF00FF, 0xFF00, 0xFF000000, 0}, 32, false},
      {"red beyond 16 bits", {0x1F0000, 0x07E0, 0x001F, 0}, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Masks are given as red, green, blue, alpha. Only refused cases check the text, and all of
    // them expect the same message.
    auto layout = bmp_field_layout(c.masks, c.bit_count);
    EXPECT_EQ(layout.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(layout.error(), "Invalid BMP bit-field masks");
    }
  }
}

// Palette entries are blue, green, red, unused; colour i is (10 i + 5, 20 i, 30 i).
Bytes palette(std::size_t entries) {
  // Blue and green wrap modulo 256 from colour 9 and colour 13 on, so only red is used to read
  // indices back; red stays distinct for i up to 25.
  Bytes bytes;
  for (std::size_t i = 0; i < entries; ++i)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(30 * i), static_cast<std::uint8_t>(20 * i),
                               static_cast<std::uint8_t>(10 * i + 5), 0});
  return bytes;
}

// The palette indices a picture shows, recovered from the colours of palette().
std::vector<int> indices(const Picture& picture) {
  std::vector<int> found;
  // Output pixels are red, green, blue, so pixels[at] is red and (10i + 5 − 5) / 10 = i. The step
  // of 3 assumes no alpha channel.
  for (std::size_t at = 0; at < picture.pixels.size(); at += 3) found.push_back((picture.pixels[at] - 5) / 10);
  return found;
}

TEST(BmpDecoder, ReadsNoMorePaletteEntriesThanTheBitCountAddresses) {
  // Colours used claims 2^32 − 1 entries; the file holds 16 and then the pixels.
  BmpHeaderSpec spec{.width = 2, .height = 1, .bit_count = 4, .colors_used = 0xFFFFFFFF};
  // Width 2 at 4 bits fills one byte, padded to four: 0x3F holds index 3 in the high nibble and 15
  // in the low one. A palette read past 16 entries would take the pixel bytes as colours.
  auto picture = decode(test::bmp_file(spec, palette(16), {0x3F, 0, 0, 0}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(indices(*picture), (std::vector<int>{3, 15}));
}

TEST(BmpDecoder, GivesIndicesBeyondThePaletteEntryZero) {
  BmpHeaderSpec spec{.width = 3, .height = 1, .bit_count = 8, .colors_used = 4};
  // Index 3 is the last of four colours; 4 and 255 lie beyond them and are expected to show entry
  // 0. The row's three bytes are padded to four.
  auto picture = decode(test::bmp_file(spec, palette(4), {3, 4, 255, 0}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(indices(*picture), (std::vector<int>{3, 0, 0}));
}

TEST(BmpDecoder, TreatsTheFourthByteOf32BitPixelsAsUnused) {
  BmpHeaderSpec spec{.width = 1, .height = 1, .bit_count = 32};
  // With no compression, the stored blue, green, red, x comes out as red, green, blue, and the
  // fourth byte sets no alpha.
  auto picture = decode(test::bmp_file(spec, {}, {1, 2, 3, 4}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_FALSE(picture->alpha);
  EXPECT_EQ(picture->pixels, (Bytes{3, 2, 1}));
}

TEST(BmpDecoder, DecodesRunLengthStreams) {
  struct Case {
    const char* name;
    std::uint16_t bit_count;
    Bytes stream;
    // Stored rows, bottom first: 4 × 2 indices.
    std::vector<int> stored;
    std::string text;
  };
  // In each stream a count byte followed by an index repeats that index. The pair 0, 0 ends a row,
  // 0, 1 ends the bitmap, and 0, 2, dx, dy moves the drawing position. A pair 0, n starts an
  // absolute run padded to an even byte count. E.g. in the first case, 9 × index 2 is cut to the
  // row's 4 pixels, then 0, 0 moves to row 1 and 4 × index 1 fills it. Pixels the stream never
  // reaches show entry 0.
  const std::vector<Case> cases = {
      {"RLE8 run cut at the row's end", 8, {9, 2, 0, 0, 4, 1, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1}, ""},
      {"RLE8 absolute run of 3, padded", 8, {0, 3, 1, 2, 3, 0, 1, 4, 0, 1}, {1, 2, 3, 4, 0, 0, 0, 0}, ""},
      {"RLE8 delta off the picture", 8, {1, 3, 0, 2, 200, 200, 1, 5, 0, 1}, {3, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"RLE8 end of bitmap first", 8, {0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}, ""},
      {"RLE8 ends after the last row", 8, {4, 1, 0, 0, 4, 2, 0, 0}, {1, 1, 1, 1, 2, 2, 2, 2}, ""},
      {"RLE8 cut inside a run", 8, {4, 1, 0, 0, 4}, {}, "failed to fill whole buffer"},
      {"RLE8 cut before the end", 8, {4, 1, 0, 0}, {}, "failed to fill whole buffer"},
      {"RLE4 alternating run", 4, {5, 0x12, 0, 0, 0, 1}, {1, 2, 1, 2, 0, 0, 0, 0}, ""},
      {"RLE4 absolute run of 5, padded", 4, {0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}, {0, 0, 0, 0, 1, 2, 3, 4}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Width 4, height 2 and six palette colours, with compression 1 for RLE8 and 2 for RLE4.
    BmpHeaderSpec spec{.width = 4, .height = 2, .bit_count = c.bit_count,
                       .compression = c.bit_count == 8 ? 1u : 2u, .colors_used = 6};
    auto picture = decode(test::bmp_file(spec, palette(6), c.stream));
    // A failing case only compares the error text: a stream that stops before the last row is
    // filled reads past the file.
    if (!c.text.empty()) {
      EXPECT_EQ(picture.error(), c.text);
      continue;
    }
    ASSERT_TRUE(picture.has_value()) << picture.error();
    // Stored rows run bottom first and the decoded picture top first, so the two 4-index rows are
    // swapped.
    std::vector<int> rows_from_top(c.stored.begin() + 4, c.stored.end());
    rows_from_top.insert(rows_from_top.end(), c.stored.begin(), c.stored.begin() + 4);
    EXPECT_EQ(indices(*picture), rows_from_top);
  }
}

TEST(BmpDecoder, OutputsRgbaExactlyWithAnAlphaMask) {
  BmpHeaderSpec with_alpha{.size = 56, .width = 1, .height = 1, .bit_count = 16, .compression = 3,
                           .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}};
  // Pixel 0x4321 is stored little-endian as 0x21, 0x43: red nibble 3, green 2, blue 1, alpha 4.
  // Each 4-bit value widens to v × 255 / 15 = v × 17.
  auto picture = decode(test::bmp_file(with_alpha, {}, {0x21, 0x43, 0, 0}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_TRUE(picture->alpha);
  EXPECT_EQ(picture->pixels, (Bytes{3 * 17, 2 * 17, 1 * 17, 4 * 17}));
  BmpHeaderSpec without{.width = 1, .height = 1, .bit_count = 16, .compression = 3};
  // After a 40-byte header, the masks 0x0F00, 0x00F0 and 0x000F follow as 12 bytes before the
  // pixels. With no alpha mask the output has three channels.
  picture = decode(test::bmp_file(without, Bytes{0, 0x0F, 0, 0, 0xF0, 0, 0, 0, 0x0F, 0, 0, 0}, {0x21, 0x43, 0, 0}));
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_FALSE(picture->alpha);
  EXPECT_EQ(picture->pixels, (Bytes{3 * 17, 2 * 17, 1 * 17}));
}

TEST(BmpDecoder, SeeksToThePixelOffsetOfTheFileHeader) {
  BmpHeaderSpec spec{.width = 1, .height = 1};
  // The natural offset 14 + 40 + 10 = 64 is where 1, 2, 3, 0 sit. The stored offset 68 points past
  // them to 7, 8, 9, 0, which are read as blue, green, red.
  Bytes file = test::bmp_file(spec, Bytes(10, 0xAA), {1, 2, 3, 0, 7, 8, 9, 0}, 14 + 40 + 14);
  auto picture = decode(file);
  ASSERT_TRUE(picture.has_value()) << picture.error();
  EXPECT_EQ(picture->pixels, (Bytes{9, 8, 7}));
  // An offset of 1000 lies past the file's end, so decoding fails with the short-read text.
  EXPECT_EQ(decode(test::bmp_file(spec, {}, {1, 2, 3, 0}, 1000)).error(), "failed to fill whole buffer");
}

// Pictures taller than the rows the decoder reads at once, stored from the bottom and from
// the top: every row arrives in its place; one byte missing from the pixel data fails as a
// read past the end of the file, whichever row it belongs to.
TEST(BmpDecoder, ReadsTallPicturesInEitherRowOrder) {
  constexpr std::uint32_t kHeight = 150;
  // Row y (from the top) is the one pixel blue = y, green = y / 2, red = 255 - y, padded.
  const auto stored_rows = [](bool top_down) {
    Bytes pixels;
    for (std::uint32_t i = 0; i < kHeight; ++i) {
      std::uint32_t y = top_down ? i : kHeight - 1 - i;
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y / 2),
                                   static_cast<std::uint8_t>(255 - y), 0});
    }
    return pixels;
  };
  Bytes expected;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    expected.insert(expected.end(), {static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(y / 2),
                                     static_cast<std::uint8_t>(y)});
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    // A negative height marks rows stored from the top.
    BmpHeaderSpec spec{.width = 1, .height = top_down ? -static_cast<std::int32_t>(kHeight) : std::int32_t{kHeight}};
    Bytes pixels = stored_rows(top_down);
    auto picture = decode(test::bmp_file(spec, {}, pixels));
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->pixels, expected);
    // Dropping the last byte cuts the padding of the last stored row: the top row when bottom-up
    // and the bottom row when top-down.
    pixels.pop_back();
    EXPECT_EQ(decode(test::bmp_file(spec, {}, pixels)).error(), "failed to fill whole buffer");
  }
}

}  // namespace
}  // namespace quib::bmp_decoder_test
