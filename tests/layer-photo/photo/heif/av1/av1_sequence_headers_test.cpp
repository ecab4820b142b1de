/*
 * Tests Av1SequenceHeaders, the cache that answers sequence-header parses on behalf of an
 * Av1Decoder. The fake decoder derives each answer from the bytes alone and counts how often it is
 * called. The tests show that each distinct header reaches the decoder once and that repeats get
 * the same answer. They also show that, past the count and byte limits, new headers are refused
 * while headers already held are still answered.
 */
#include "layer-photo/photo/heif/av1/av1_sequence_headers.h"

#include <gtest/gtest.h>

#include <vector>

#include "layer-photo/photo/heif/av1/av1_obus.h"

namespace quib::av1_sequence_headers_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Answers from the bytes alone, as a decoder does, and counts its parses: -22 for a header whose
// first byte after the size is 0xEE, else a largest frame of its last byte × its size.
class BytesDecoder final : public Av1Decoder {
 public:
  // Counts every call, even though the method is const, so the tests can see how often the cache
  // reached the decoder.
  int parse_sequence_header(std::span<const std::uint8_t> obu, std::uint32_t& max_width,
                            std::uint32_t& max_height) const override {
    ++parsed;
    if (obu.size() > 2 && obu[2] == 0xEE) return -22;
    max_width = obu.back();
    max_height = static_cast<std::uint32_t>(obu.size());
    return 0;
  }
  int open(std::uint32_t, std::unique_ptr<Av1Session>&) const override { return -1; }

  mutable int parsed = 0;
};

// A sequence-header OBU with a size field and a two-byte payload.
Bytes header(std::uint8_t first, std::uint8_t last) { return {0x0A, 2, first, last}; }

TEST(Av1SequenceHeaders, AnswerAsTheDecoderOnceForEachHeader) {
  const std::vector<Bytes> headers = {header(1, 64), header(0xEE, 1), header(1, 63), {0x0A, 0}, {0x0A, 3, 1, 64, 0}};
  BytesDecoder decoder;
  Av1SequenceHeaders parses;
  for (int round = 0; round < 2; ++round) {
    for (const Bytes& bytes : headers) {
      SCOPED_TRACE(testing::PrintToString(bytes));
      std::uint32_t max_width = 0;
      std::uint32_t max_height = 0;
      // A separate decoder computes the expected answer without adding to the shared decoder's
      // count.
      const int result = BytesDecoder().parse_sequence_header(bytes, max_width, max_height);
      const Av1SequenceHeaderParse parse = parses.parse(bytes, decoder).value();
      EXPECT_EQ(parse.result, result);
      EXPECT_EQ(parse.max_width, max_width);
      EXPECT_EQ(parse.max_height, max_height);
    }
  }
  // Both rounds ran, yet each of the five headers, the refused one included, was parsed only once.
  EXPECT_EQ(decoder.parsed, static_cast<int>(headers.size()));
}

TEST(Av1SequenceHeaders, ParseAtMostSixtyFourHeadersAndOneMebibyteOfThem) {
  BytesDecoder decoder;
  Av1SequenceHeaders parses;
  for (std::uint8_t i = 0; i < kMaxAv1SequenceHeaders; ++i) EXPECT_TRUE(parses.parse(header(1, i), decoder));
  // A 65th new header is refused, but header(1, 7), one of the first 64, is still answered from
  // the cache without a parse.
  EXPECT_EQ(parses.parse(header(2, 0), decoder).error(), kTooManyAv1Obus);
  EXPECT_EQ(parses.parse(header(1, 7), decoder)->max_width, 7u);
  EXPECT_EQ(decoder.parsed, 64);

  // large plus one four-byte header fill the byte limit exactly. After that a further new header
  // is refused, while large is answered again. A single header one byte over the limit is refused
  // even by an empty cache.
  const Bytes large(kMaxAv1SequenceHeaderBytes - header(1, 1).size(), 1);
  Av1SequenceHeaders sized;
  EXPECT_TRUE(sized.parse(large, decoder));
  EXPECT_TRUE(sized.parse(header(1, 1), decoder));
  EXPECT_EQ(sized.parse(header(1, 2), decoder).error(), kTooManyAv1Obus);
  EXPECT_TRUE(sized.parse(large, decoder));
  const Bytes larger(kMaxAv1SequenceHeaderBytes + 1, 1);
  EXPECT_EQ(Av1SequenceHeaders().parse(larger, decoder).error(), kTooManyAv1Obus);
}

}  // namespace
}  // namespace quib::av1_sequence_headers_test
