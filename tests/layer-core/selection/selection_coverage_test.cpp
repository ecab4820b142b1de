/*
 * Tests the coverage checks and the chunked byte form of a selection coverage. The raster check
 * looks at word count and sample values. The full check also requires that nothing nonzero lies
 * outside the bounds, and it applies a size cap. Chunking copies only the word columns spanned by
 * the bounds into LZ4-compressed chunks of 16,384 words, whose identities can be asked for before
 * the bytes exist. A small decoder turns a chunk back into bytes so its layout can be checked.
 */
#include "layer-core/selection/selection_coverage.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <string>
#include <thread>

namespace quib::selection_coverage_test {
namespace {

// Defaults to 4-bit samples; the words are moved into a shared immutable vector.
std::shared_ptr<const SelectionCoverage> coverage(std::vector<std::uint32_t> words, std::uint32_t width,
                                                  std::uint32_t height, CoverageBounds bounds,
                                                  CoverageDepth depth = CoverageDepth::U4) {
  return std::make_shared<const SelectionCoverage>(
      std::make_shared<const std::vector<std::uint32_t>>(std::move(words)), width, height, bounds, depth);
}

std::string status_text(const Status& status) { return status ? "ok" : status.error(); }

// The buffer holds one byte more than a 65536-byte chunk, so a chunk that decodes to any other
// size fails the size assertions instead of being silently cut. A decode error returns a negative
// size, clamped here to an empty result.
std::vector<std::uint8_t> decompressed(const ContentRef& chunk) {
  const std::vector<std::uint8_t>& block = *chunk.content->bytes();
  std::vector<std::uint8_t> bytes(65536 + 1);
  int size = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(bytes.data()),
                                 static_cast<int>(block.size()), static_cast<int>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max(size, 0)));
  return bytes;
}

// Words per row is the width divided by samples per word, rounded up. At 8 bits, 10 wide is 3
// words a row (4 samples a word); at 4 bits it is 2 (8 a word). The loop puts each 4-bit value
// from 0 to 15 in slot 0 or slot 7 of a 5-wide row, and only 0 to 4 pass. Slot 7 lies in row
// padding, which this check ignores.
TEST(SelectionCoverage, WordsPerRowAndSampleValues) {
  struct Case {
    std::string name;
    std::shared_ptr<const SelectionCoverage> coverage;
    const char* raster;
  };
  const CoverageBounds none{};
  std::vector<Case> cases = {
      {"10 x 2 at depth 1 holds 3 words a row", coverage(std::vector<std::uint32_t>(6), 10, 2, none, CoverageDepth::U8),
       "ok"},
      {"10 x 2 at depth 1 with 5 words", coverage(std::vector<std::uint32_t>(5), 10, 2, none, CoverageDepth::U8),
       "Invalid selection coverage"},
      {"10 x 2 at depth 0 holds 2 words a row", coverage(std::vector<std::uint32_t>(4), 10, 2, none), "ok"},
      {"10 x 2 at depth 0 with 6 words", coverage(std::vector<std::uint32_t>(6), 10, 2, none),
       "Invalid selection coverage"},
      {"an 8-bit coverage takes any sample", coverage({0xFFFFFFFF}, 4, 1, {0, 0, 4, 1}, CoverageDepth::U8), "ok"},
      {"zero width", coverage({}, 0, 1, none), "Invalid selection coverage"},
      {"bounds beyond the width", coverage({0}, 8, 1, {0, 0, 9, 1}), "Invalid selection coverage"},
      {"bounds the wrong way round", coverage({0, 0}, 8, 2, {0, 2, 8, 1}), "Invalid selection coverage"},
  };
  for (std::uint32_t value = 0; value < 16; ++value) {
    for (std::uint32_t sample : {0u, 7u}) {
      cases.push_back({"4-bit sample " + std::to_string(value) + " at position " + std::to_string(sample),
                       coverage({value << (4 * sample)}, 5, 1, {0, 0, 5, 1}),
                       value <= 4 ? "ok" : "Invalid selection coverage"});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_text(check_coverage_raster(*c.coverage)), c.raster);
    // values_valid must agree with the check, so a passing raster check leaves that marker set.
    EXPECT_EQ(c.coverage->values_valid(), std::string(c.raster) == "ok");
  }
}

TEST(SelectionCoverage, EverySampleOutsideTheBoundsIsZero) {
  // Depth 0, 20 x 3: 3 words a row, the last 4 samples of each row are padding.
  auto with_word = [](std::size_t index, std::uint32_t word, CoverageBounds bounds) {
    std::vector<std::uint32_t> words(9);
    words[index] = word;
    return coverage(std::move(words), 20, 3, bounds);
  };
  // middle covers x 9 to 11 of row 1, which falls in word 4 (row 1, column 1, samples 8 to 15), so
  // nibble n of that word is sample 8 + n.
  const CoverageBounds middle{9, 1, 12, 2};
  struct Case {
    const char* name;
    std::shared_ptr<const SelectionCoverage> coverage;
    const char* expected;
  };
  // 0x44440 adds nibble 4, sample 12, which equals x1 and so lies outside. In word 2, nibble 7
  // (0x10000000) is sample 23, in padding, and nibble 3 (0x3000) is sample 19, the last real one.
  // 0x5 is both out of range and outside the bounds, and the raster error wins.
  for (const Case& c : std::vector<Case>{
           {"samples 9 to 11 of row 1", with_word(4, 0x4440, middle), "ok"},
           {"sample 12 (x1) of row 1", with_word(4, 0x44440, middle), "Selection bounds omit coverage or row padding is nonzero"},
           {"sample 8 of row 1", with_word(4, 0x4, middle), "Selection bounds omit coverage or row padding is nonzero"},
           {"a sample in row 0", with_word(0, 0x1, middle), "Selection bounds omit coverage or row padding is nonzero"},
           {"row padding", with_word(2, 0x10000000, CoverageBounds{0, 0, 20, 3}),
            "Selection bounds omit coverage or row padding is nonzero"},
           {"the last sample of a row", with_word(2, 0x00003000, CoverageBounds{0, 0, 20, 3}), "ok"},
           {"empty bounds with a sample", with_word(3, 0x1, CoverageBounds{}),
            "Selection bounds omit coverage or row padding is nonzero"},
           {"empty bounds, all zero", with_word(3, 0, CoverageBounds{}), "ok"},
           {"131,073 x 1", coverage(std::vector<std::uint32_t>(16385), 131073, 1, CoverageBounds{}),
            "Oversized selection coverage"},
           {"an invalid raster first", with_word(4, 0x5, middle), "Invalid selection coverage"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_text(check_selection_coverage(*c.coverage)), c.expected);
    EXPECT_EQ(c.coverage->coverage_valid(), std::string(c.expected) == "ok");
    // A failed check sets no marker, so the next call tests again.
    EXPECT_EQ(status_text(check_selection_coverage(*c.coverage)), c.expected);
  }
  // The 131073-wide raster passes the raster check, so the size cap belongs to the full check
  // alone.
  EXPECT_EQ(status_text(check_coverage_raster(*coverage(std::vector<std::uint32_t>(16385), 131073, 1, {}))), "ok");
}

TEST(SelectionCoverage, ChunksOf16384WordsUnderFixedIdentities) {
  // Depth 1, 4 samples wide: one word a row, 16,385 rows inside the bounds.
  std::vector<std::uint32_t> words;
  for (std::uint32_t row = 0; row < 16385; ++row) words.push_back(0x01020304u + row);
  auto tall = coverage(words, 4, 16385, {0, 0, 4, 16385}, CoverageDepth::U8);
  const std::vector<AuthoredIdentity> identities = coverage_chunk_identities(*tall);
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_NE(identities[0], identities[1]);

  const std::vector<ContentRef>* first_caller = nullptr;
  // Two threads ask for the bytes at once and get back the same vector, which is cached on the
  // coverage.
  std::thread other([&] { first_caller = &coverage_chunk_bytes(*tall); });
  const std::vector<ContentRef>& chunks = coverage_chunk_bytes(*tall);
  other.join();
  EXPECT_EQ(first_caller, &chunks);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].identity, identities[0]);
  EXPECT_EQ(chunks[1].identity, identities[1]);
  EXPECT_EQ(coverage_chunk_identities(*tall), identities);

  // Words are stored little-endian, so byte 0 is the low byte 0x04 and byte 3 the high byte 0x01.
  // Byte 65535 is the high byte of word 16383, the last word of chunk 0.
  std::vector<std::uint8_t> first = decompressed(chunks[0]);
  ASSERT_EQ(first.size(), 65536u);
  EXPECT_EQ(first[0], 0x04);
  EXPECT_EQ(first[3], 0x01);
  EXPECT_EQ(first[65535], static_cast<std::uint8_t>((0x01020304u + 16383) >> 24));
  // The second chunk holds only word 16384 and is zero-filled to the full 65536 bytes.
  std::vector<std::uint8_t> second = decompressed(chunks[1]);
  ASSERT_EQ(second.size(), 65536u);
  const std::uint32_t last = 0x01020304u + 16384;
  EXPECT_EQ(std::vector<std::uint8_t>(second.begin(), second.begin() + 4),
            (std::vector<std::uint8_t>{static_cast<std::uint8_t>(last), static_cast<std::uint8_t>(last >> 8),
                                       static_cast<std::uint8_t>(last >> 16), static_cast<std::uint8_t>(last >> 24)}));
  EXPECT_EQ(std::count(second.begin() + 4, second.end(), 0), 65532);
}

TEST(SelectionCoverage, ChunksHoldOnlyTheBoundsWordColumns) {
  // Depth 0, 24 x 4: 3 words a row; bounds x 9 to 15 lie in word column 1, rows 1 and 2.
  std::vector<std::uint32_t> words(12, 0);
  // Words 4 and 7 are column 1 of rows 1 and 2, the only words inside the bounds' column span.
  words[4] = 0x11111111;
  words[7] = 0x22222222;
  auto framed = coverage(words, 24, 4, {9, 1, 15, 3});
  ASSERT_EQ(coverage_chunk_identities(*framed).size(), 1u);
  std::vector<std::uint8_t> bytes = decompressed(coverage_chunk_bytes(*framed).at(0));
  ASSERT_EQ(bytes.size(), 65536u);
  // The chunk keeps those two words back to back, drops the other columns and rows, and zero-fills
  // the rest.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<std::uint8_t>{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}));
  EXPECT_EQ(std::count(bytes.begin() + 8, bytes.end(), 0), 65528);

  // Bounds with no area, whether {0, 0, 0, 0} or the zero-height {2, 1, 6, 1}, produce no chunk
  // identities or bytes at all.
  auto empty = coverage(std::vector<std::uint32_t>(4), 8, 4, {0, 0, 0, 0});
  EXPECT_TRUE(coverage_chunk_identities(*empty).empty());
  EXPECT_TRUE(coverage_chunk_bytes(*empty).empty());
  auto flat = coverage(std::vector<std::uint32_t>(4), 8, 4, {2, 1, 6, 1});
  EXPECT_TRUE(coverage_chunk_bytes(*flat).empty());
}

}  // namespace
}  // namespace quib::selection_coverage_test
