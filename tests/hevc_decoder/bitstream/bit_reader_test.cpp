/*
 * Table-driven tests of the HEVC bit reader's Exp-Golomb and fixed-width reads, and of how error
 * messages are sorted into kinds and formatted. Each read case checks the value or error text and
 * also the exact bit position reached, so the tests pin down where the reader stops on failure as
 * well as on success.
 */
#include "hevc_decoder/bitstream/bit_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::bit_reader_test {
namespace {

using test::bytes_of;

// One read to run: a payload, the read to perform (possibly after a skip), and the outcome and
// position it must give.
struct ReadCase {
  std::string name;
  std::vector<std::uint8_t> payload;
  std::function<HevcResult<std::int64_t>(BitReader&)> read;
  std::string expected;  // the value, or the error's text
  // Computed as byte position × 8 plus the bit offset; after a failure, this is where the reader
  // was left.
  std::uint64_t bits_consumed;
};


HevcResult<std::int64_t> ue(BitReader& r) { return HEVC_TRY(r.read_ue()); }
HevcResult<std::int64_t> se(BitReader& r) { return HEVC_TRY(r.read_se()); }
auto bits(unsigned n) {
  return [n](BitReader& r) -> HevcResult<std::int64_t> { return HEVC_TRY(r.read_bits(n)); };
}
// Skips first and fails the case if the skip fails, so the position checked is where the failed
// skip left the reader.
auto after_skip(unsigned skipped, std::function<HevcResult<std::int64_t>(BitReader&)> read) {
  return [=](BitReader& r) -> HevcResult<std::int64_t> {
    HEVC_TRY(r.skip_bits(skipped));
    return read(r);
  };
}

// Worked case: 0x40 is the bits 0 1 0, meaning one leading zero, the stop bit and a one-bit suffix
// 0, so 2^1 − 1 + 0 = 1 after 3 bits. The largest value has 31 zeros, the stop bit and 31 suffix
// ones: 2^31 − 1 + 2^31 − 1 = 4294967294 after 63 bits. The signed mapping turns that even code
// into −2147483647.
std::vector<ReadCase> read_cases() {
  // A run of 32 zeros is refused as overflow once all 32 are read. 0x01 has seven zeros and the
  // stop bit but no suffix, so it fails at bit 8. Skipping 3 bits and then asking for 14 of the 13
  // that remain fails with the position at 16.
  return {
      {"UeOne", bytes_of({0x80}), ue, "0", 1},
      {"Ue010", bytes_of({0x40}), ue, "1", 3},
      {"Ue011", bytes_of({0x60}), ue, "2", 3},
      {"Ue00100", bytes_of({0x20}), ue, "3", 5},
      {"UeLargestValue", bytes_of({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}), ue, "4294967294", 63},
      {"UeAcrossAByteBoundary", bytes_of({0x01, 0x80}), after_skip(5, ue), "5", 10},
      {"UeThirtyTwoZerosOverflow", bytes_of({0, 0, 0, 0, 0x80}), ue, "invalid syntax: exp-golomb overflow", 32},
      {"UeExactlyThirtyTwoZerosOverflow", bytes_of({0, 0, 0, 0}), ue, "invalid syntax: exp-golomb overflow", 32},
      {"UeZerosRunningOut", bytes_of({0, 0}), ue, "invalid syntax: truncated HEVC bitstream", 16},
      {"UeSuffixRunningOut", bytes_of({0x01}), ue, "invalid syntax: truncated HEVC bitstream", 8},
      {"SePositive", bytes_of({0x40}), se, "1", 3},
      {"SeNegative", bytes_of({0x60}), se, "-1", 3},
      {"SeTwo", bytes_of({0x20}), se, "2", 5},
      {"SeMostNegative", bytes_of({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}), se, "-2147483647", 63},
      {"BitsThirtyTwo", bytes_of({0xDE, 0xAD, 0xBE, 0xEF}), bits(32), "3735928559", 32},
      {"BitsAcrossBytes", bytes_of({0x0F, 0xF0}), after_skip(4, bits(8)), "255", 12},
      {"BitsZeroAtTheEnd", bytes_of({0xFF}), after_skip(8, bits(0)), "0", 8},
      {"BitsNeverReadTheZeroTail", bytes_of({0xFF}), after_skip(8, bits(1)),
       "invalid syntax: truncated HEVC bitstream", 8},
      {"BitsPastTheEndLeaveThePositionAtTheEnd", bytes_of({0xFF, 0xFF}), after_skip(3, bits(14)),
       "invalid syntax: truncated HEVC bitstream", 16},
      {"SkipPastTheEnd", bytes_of({0xFF}), after_skip(9, bits(0)), "invalid syntax: truncated HEVC bitstream", 8},
      {"EmptyPayload", {}, bits(1), "invalid syntax: truncated HEVC bitstream", 0},
  };
}

TEST(BitReader, ReadsTheValueOrFailsAtTheEnd) {
  for (const ReadCase& c : read_cases()) {
    SCOPED_TRACE(c.name);
    BitReader reader(c.payload);
    auto result = c.read(reader);
    std::string got = result ? std::to_string(*result) : hevc_error_text(result.error());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(reader.byte_position() * 8 + reader.bit_position(), c.bits_consumed);
  }
}

struct MessageCase {
  std::string message;
  HevcErrorKind kind;
  std::string text;
};

// The cases require the exact message "end of bitstream" to be UnexpectedEnd, while longer
// messages fall to InvalidSyntax. Messages with an unsupported marker become Unsupported. The
// original message is kept beside the prefixed text.
TEST(HevcErrorFromMessage, ClassifiesAndFormats) {
  std::vector<MessageCase> cases = {
      {"end of bitstream", HevcErrorKind::UnexpectedEnd, "unexpected end of bitstream"},
      {"end of bitstream reached", HevcErrorKind::InvalidSyntax, "invalid syntax: end of bitstream reached"},
      {"truncated HEVC bitstream", HevcErrorKind::InvalidSyntax, "invalid syntax: truncated HEVC bitstream"},
      {"invalid delta in scaling list data", HevcErrorKind::InvalidSyntax,
       "invalid syntax: invalid delta in scaling list data"},
      {"this tool is not yet supported here", HevcErrorKind::Unsupported,
       "unsupported: this tool is not yet supported here"},
      {"slice_segment_header_extension not supported", HevcErrorKind::Unsupported,
       "unsupported: slice_segment_header_extension not supported"},
      {"only 4:2:0 (chroma_format_idc=1) supported", HevcErrorKind::Unsupported,
       "unsupported: only 4:2:0 (chroma_format_idc=1) supported"},
      {"onlyone", HevcErrorKind::InvalidSyntax, "invalid syntax: onlyone"},
      {"unsupported profile", HevcErrorKind::Unsupported, "unsupported: unsupported profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    HevcError error = error_from_message(c.message);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(hevc_error_text(error), c.text);
  }
}

}  // namespace
}  // namespace quib::hevc::bit_reader_test
