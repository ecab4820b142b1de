/*
 * Tests the box walker and the field readers used to parse boxes. next_box runs over hand-built
 * byte strings from the HEIF test builder, which checks each header size form and the errors for
 * sizes that cannot fit. It also checks the limit on boxes per walk, and that a walk yields
 * nothing more once it has failed. The ByteReader tests check that full-box headers and sized
 * integers leave the position unmoved when a read fails. four_cc_text is checked against
 * well-formed and ill-formed four-byte codes.
 */
#include "layer-photo/photo/heif/box/box_walk.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"

namespace quib::box_walk_test {
namespace {

using namespace test::heif;

// One walk over a byte string: the payload sizes next_box yields in order, then either a clean end
// (error null) or the given error text.
struct WalkCase {
  const char* name;
  Bytes bytes;
  // The payload lengths of the boxes returned before the end or the error.
  std::vector<std::size_t> payloads;
  const char* error;
};

// With 15 bytes left, the 16-byte header of a size-1 box (size, type, 64-bit largesize) cannot be
// read, so the walk reports truncation. A largesize of 15 or 2^63 can be read but is below the
// header or past the window, so it is invalid. In the last two cases the leading empty box is
// still returned before the failure.
TEST(NextBox, WalksEverySizeForm) {
  const WalkCase cases[] = {
      {"size 8 has an empty payload", box("free", {}), {0}, nullptr},
      {"size 0 runs to the end",
       join({box("free", {1}), box_with_size(0, "mdat", {1, 2, 3})}),
       {1, 3},
       nullptr},
      {"size 1 takes the 64-bit size",
       join({large_box("mdat", {1, 2}), box("free", {})}),
       {2, 0},
       nullptr},
      {"size 1 with 15 bytes left",
       join({be32(1), text("mdat"), Bytes(7, 0)}),
       {},
       kTruncatedAvifMetadata},
      {"size 1 with a largesize of 15",
       join({be32(1), text("mdat"), be64(15)}),
       {},
       kInvalidAvifBoxSize},
      {"largesize 2^63",
       join({be32(1), text("mdat"), be64(std::uint64_t{1} << 63)}),
       {},
       kInvalidAvifBoxSize},
      {"size below the header",
       join({be32(7), text("free"), Bytes(8, 0)}),
       {},
       kInvalidAvifBoxSize},
      {"size past the window",
       join({box("free", {}), be32(20), text("free"), Bytes(8, 0)}),
       {0},
       kInvalidAvifBoxSize},
      {"fewer than 8 bytes",
       join({box("free", {}), Bytes{0, 0, 0, 8}}),
       {0},
       kTruncatedAvifMetadata},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxCursor cursor(c.bytes);
    std::vector<std::size_t> payloads;
    Result<std::optional<HeifBox>> next = next_box(cursor);
    // Collects payload sizes until next_box returns an error or an empty optional, which marks the
    // end of the walk.
    for (; next && *next; next = next_box(cursor)) payloads.push_back((*next)->payload.size());
    EXPECT_EQ(payloads, c.payloads);
    if (c.error) {
      ASSERT_FALSE(next.has_value());
      EXPECT_EQ(next.error(), c.error);
      // After a failure the cursor answers with an empty optional rather than repeating the error,
      // so a loop like the one above stops.
      EXPECT_EQ(next_box(cursor).value(), std::nullopt) << "the walk is emptied after an error";
    } else {
      EXPECT_TRUE(next.has_value());
    }
  }
}

// ftyp is 10 bytes (an 8-byte header and 2 payload bytes). The mdat after it has a 16-byte header,
// so its payload starts at 10 + 16 = 26. Payloads are compared by address, so they must point into
// the input bytes.
TEST(NextBox, PayloadFollowsTheHeader) {
  const Bytes bytes = join({box("ftyp", {1, 2}), large_box("mdat", {3})});
  BoxCursor cursor(bytes);
  const HeifBox first = next_box(cursor).value().value();
  const HeifBox second = next_box(cursor).value().value();
  EXPECT_EQ(first.type, four_cc("ftyp"));
  EXPECT_EQ(first.payload.data(), bytes.data() + 8);
  EXPECT_EQ(second.type, four_cc("mdat"));
  EXPECT_EQ(second.payload.data(), bytes.data() + 10 + 16);
  EXPECT_EQ(cursor.boxes(), 2u);
}

// Each free box is 8 bytes with no payload. 65536 boxes end cleanly. With one more box present,
// the call after the 65536th fails with kTooManyAvifBoxes instead of returning it.
TEST(NextBox, AWalkReturnsAtMost65536Boxes) {
  for (std::size_t count : {65536u, 65537u}) {
    SCOPED_TRACE(count);
    const Bytes empty = box("free", {});
    Bytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), empty.begin(), empty.end());
    BoxCursor cursor(bytes);
    Result<std::optional<HeifBox>> next = next_box(cursor);
    std::size_t walked = 0;
    for (; next && *next; next = next_box(cursor)) ++walked;
    EXPECT_EQ(walked, 65536u);
    if (count == 65536) {
      EXPECT_TRUE(next.has_value());
    } else {
      EXPECT_EQ(next.error(), kTooManyAvifBoxes);
    }
  }
}

// The first four bytes are a full-box header: version 1 and the 24-bit flags 0x000002. Only two
// bytes remain after it, so both 4-byte reads fail, and position 4 shows that neither consumed
// anything. The two bytes stay readable as 0xAABB, after which expect_end succeeds.
TEST(BoxFields, AFailedReadMovesNothing) {
  const Bytes bytes{0x01, 0x00, 0x00, 0x02, 0xAA, 0xBB};
  ByteReader reader = metadata_reader(bytes);
  const FullBoxHeader header = read_full_box_header(reader).value();
  EXPECT_EQ(header.version, 1);
  EXPECT_EQ(header.flags, 2u);
  EXPECT_EQ(reader.u32_be().error(), kTruncatedAvifMetadata);
  EXPECT_EQ(read_sized_uint(reader, 4).error(), kTruncatedAvifMetadata);
  EXPECT_EQ(reader.position(), 4u);
  EXPECT_EQ(expect_end(reader).error(), kUnexpectedAvifMetadataBytes);
  EXPECT_EQ(reader.u16_be().value(), 0xAABB);
  EXPECT_TRUE(expect_end(reader).has_value());
}

// Widths 0, 4 and 8 read nothing, a big-endian 32-bit value and a 64-bit value. The other widths
// are tried at the end of the data yet report the width, not truncation, so the width is checked
// before the length.
TEST(BoxFields, SizedUintsAreZeroFourOrEightBytes) {
  const Bytes bytes = join({be32(7), be64(0x0102030405060708)});
  ByteReader reader = metadata_reader(bytes);
  EXPECT_EQ(read_sized_uint(reader, 0).value(), 0u);
  EXPECT_EQ(read_sized_uint(reader, 4).value(), 7u);
  EXPECT_EQ(read_sized_uint(reader, 8).value(), 0x0102030405060708u);
  EXPECT_EQ(read_sized_uint(reader, 0).value(), 0u) << "size 0 reads nothing, even at the end";
  for (std::uint8_t size : {1, 2, 3, 5, 16})
    EXPECT_EQ(read_sized_uint(reader, size).error(), kUnsupportedAvifOffsetWidth);
}

// four_cc_text keeps well-formed UTF-8 and printable ASCII, and puts one U+FFFD (EF BF BD) for
// each ill-formed sequence and each control byte. So E2 82 cut short by 'c' becomes one
// replacement, while the overlong C0 80 becomes two, one per byte.
TEST(FourCcText, ReplacesIllFormedSequences) {
  const struct {
    FourCc code;
    const char* text;
  } cases[] = {
      {four_cc("a1op"), "a1op"},
      {{0xC3, 0xA9, 'a', 'b'},
       "\xC3\xA9"
       "ab"},
      {{0xFF, 'a', 'b', 'c'},
       "\xEF\xBF\xBD"
       "abc"},
      {{'a', 0xE2, 0x82, 'c'},
       "a\xEF\xBF\xBD"
       "c"},
      {{'a', 'b', 'c', 0xE2}, "abc\xEF\xBF\xBD"},
      {{0xC0, 0x80, 'a', 'b'},
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "ab"},
      {{'a', '\n', '1', 'C'}, "a\xEF\xBF\xBD" "1C"},
      {{'\r', 0x00, 'b', 0x7F}, "\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(four_cc_text(c.code), c.text);
}

}  // namespace
}  // namespace quib::box_walk_test
