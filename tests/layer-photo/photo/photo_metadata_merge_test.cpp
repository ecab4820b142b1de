/*
 * Tests merge_photo_metadata, which turns parsed Exif data plus container XMP and IPTC blocks into
 * a PhotoMetadata of content slots. It also tests metadata_blocks_stored, which decides which of
 * three block lengths fit a shared 64 MiB. A container block takes precedence over the copy Exif
 * carries, even when it is empty. A refused or malformed XMP packet is dropped while the other
 * slots stay. Exif is rewritten from ExifData, so hand-made data is compared with kMakeOnlyBlock.
 */
#include "layer-photo/photo/photo_metadata_merge.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/exif/exif_reader.h"
#include "layer-core/base/byte_reader.h"
#include "tests/support/run_reader.h"

namespace quib::photo_metadata_merge_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMiB = 1 << 20;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Returns a static empty vector for an absent slot, so absent and empty compare alike; tests that
// must tell them apart check has_value.
const Bytes& slot_bytes(const std::optional<ContentRef>& slot) {
  static const Bytes kNone;
  return slot ? *slot->content->bytes() : kNone;
}

Bytes valid_packet() { return test::read_file(test::fixture_path("metadata/photo.xmp")); }
Bytes refused_packet() { return test::read_file(test::fixture_path("metadata/doctype.xmp")); }

// IFD0 with Make "Q" and its block as written by hand.
ExifData make_only() {
  ExifData data;
  data.ifd0 = {{{'Q', 0}, 2, 271, 2}};
  return data;
}
// Traced: "II" (little-endian), 42, IFD offset 8, one entry with tag 0x010F (271), type 2, count 2
// and the inline value 'Q' 0, then a zero next-IFD offset: 8 + 2 + 12 + 4 = 26 bytes.
const Bytes kMakeOnlyBlock{0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00,
                           0x0F, 0x01, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 'Q',  0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(PhotoMetadataMerge, ContainerBlocksWinOverTheOnesExifCarries) {
  ExifData exif = make_only();
  exif.xmp = bytes_of("<tag700/>");
  exif.iptc = bytes_of("tag 33723");
  Bytes packet = valid_packet();
  PhotoMetadata metadata = merge_photo_metadata(exif, packet, bytes_of("container IPTC"));
  EXPECT_EQ(slot_bytes(metadata.exif), kMakeOnlyBlock);
  EXPECT_EQ(slot_bytes(metadata.xmp), packet);
  EXPECT_EQ(slot_bytes(metadata.iptc), bytes_of("container IPTC"));
  // Each stored block gets its own identity and content, even when all come from one merge.
  EXPECT_NE(metadata.exif->identity, metadata.xmp->identity);
  EXPECT_NE(metadata.xmp->content->content_id(), metadata.iptc->content->content_id());
}

TEST(PhotoMetadataMerge, TakesXmpAndIptcFromExifTagsWithoutContainerBlocks) {
  // Only tags the import drops besides the two packets: no Exif block is written.
  ExifData exif;
  exif.xmp = valid_packet();
  exif.iptc = bytes_of("IPTC");
  // The Exif data has no IFD entries, so nothing is left to write as an Exif block.
  PhotoMetadata metadata = merge_photo_metadata(exif, std::nullopt, std::nullopt);
  EXPECT_FALSE(metadata.exif.has_value());
  EXPECT_EQ(slot_bytes(metadata.xmp), valid_packet());
  EXPECT_EQ(slot_bytes(metadata.iptc), bytes_of("IPTC"));
}

TEST(PhotoMetadataMerge, WithoutExifPassesContainerBlocksOn) {
  PhotoMetadata metadata = merge_photo_metadata(std::nullopt, valid_packet(), bytes_of("IPTC"));
  EXPECT_FALSE(metadata.exif.has_value());
  EXPECT_EQ(slot_bytes(metadata.xmp), valid_packet());
  EXPECT_EQ(slot_bytes(metadata.iptc), bytes_of("IPTC"));
}

TEST(PhotoMetadataMerge, LeavesOutARefusedPacketOnly) {
  PhotoMetadata metadata = merge_photo_metadata(make_only(), refused_packet(), bytes_of("IPTC"));
  EXPECT_EQ(slot_bytes(metadata.exif), kMakeOnlyBlock);
  EXPECT_FALSE(metadata.xmp.has_value());
  EXPECT_EQ(slot_bytes(metadata.iptc), bytes_of("IPTC"));

  // Mismatched tags make the packet malformed, and an Exif-carried packet is dropped just as a
  // container one is.
  ExifData exif;
  exif.xmp = bytes_of("<a><b></a>");
  EXPECT_FALSE(merge_photo_metadata(exif, std::nullopt, std::nullopt).xmp.has_value());
}

// An XML declaration that does not open the packet, after a line feed or text, leaves the packet
// well formed for the metadata reader: it is kept byte for byte.
TEST(PhotoMetadataMerge, KeepsAPacketWhoseDeclarationFollowsTextOrALineFeed) {
  // A line feed, mixed whitespace or plain text before the declaration each keep the packet byte
  // for byte.
  for (std::string_view before : {"\n", "\r\n \t", "text "}) {
    Bytes packet = bytes_of(std::string(before) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    Bytes valid = valid_packet();
    packet.insert(packet.end(), valid.begin(), valid.end());
    EXPECT_EQ(slot_bytes(merge_photo_metadata(std::nullopt, packet, std::nullopt).xmp), packet)
        << ::testing::PrintToString(std::string(before));
  }
}

TEST(PhotoMetadataMerge, AnEmptyContainerBlockWinsAndIsLeftOut) {
  ExifData exif;
  exif.xmp = valid_packet();
  exif.iptc = bytes_of("IPTC");
  // The empty container blocks still take precedence over the Exif copies, and an empty block is
  // not stored.
  PhotoMetadata metadata = merge_photo_metadata(exif, Bytes{}, Bytes{});
  EXPECT_FALSE(metadata.xmp.has_value());
  EXPECT_FALSE(metadata.iptc.has_value());
}

TEST(PhotoMetadataMerge, KeepsTheBlocksWithin64MiB) {
  using Lengths = std::array<std::optional<std::uint64_t>, 3>;
  struct Case {
    const char* name;
    Lengths lengths;
    std::array<bool, 3> stored;
  };
  // Blocks are taken in order, and each non-empty one is kept only if it fits with those already
  // kept. So 40 + 30 overflows and the 30 is skipped, while 40 + 20 = 60 fits. A first block of
  // 2^64 - 1 is skipped without wrapping the sum, so the two 1-byte blocks are still kept.
  std::vector<Case> cases{
      {"40 + 30 + 20 MiB", {40 * kMiB, 30 * kMiB, 20 * kMiB}, {true, false, true}},
      {"exactly 64 MiB", {std::nullopt, std::nullopt, 64 * kMiB}, {false, false, true}},
      {"one byte more", {64 * kMiB + 1, std::nullopt, std::nullopt}, {false, false, false}},
      {"filled to the byte", {64 * kMiB - 1, 1, 1}, {true, true, false}},
      {"empty blocks", {0, 0, 5}, {false, false, true}},
      {"huge first block", {~std::uint64_t{0}, 1, 1}, {false, true, true}},
      {"none", {}, {false, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(metadata_blocks_stored(c.lengths), c.stored) << c.name;
}

TEST(PhotoMetadataMerge, StoresBlocksOfExactly64MiBTogether) {
  // The IPTC block is sized so that it and the 26-byte Exif block make exactly 64 MiB. This shows
  // that the Exif block counts at its written size.
  Bytes iptc(64 * kMiB - kMakeOnlyBlock.size(), 0x1C);
  PhotoMetadata metadata = merge_photo_metadata(make_only(), std::nullopt, std::move(iptc));
  EXPECT_EQ(slot_bytes(metadata.exif), kMakeOnlyBlock);
  ASSERT_TRUE(metadata.iptc.has_value());
  EXPECT_EQ(metadata.iptc->content->bytes()->size(), 64 * kMiB - kMakeOnlyBlock.size());
}

// The data of a PNG's chunks of one type.
std::vector<Bytes> png_chunks(const Bytes& png, std::string_view type) {
  // Walks the chunks after the 8-byte signature as length, type, data and CRC. value() throws on a
  // truncated file, so the fixture must be whole.
  std::vector<Bytes> found;
  ByteReader reader(png);
  EXPECT_TRUE(reader.skip(8).has_value());
  while (!reader.at_end()) {
    std::uint32_t length = reader.u32_be().value();
    auto chunk_type = reader.take(4).value();
    auto data = reader.take(length).value();
    EXPECT_TRUE(reader.skip(4).has_value());
    if (std::string_view(reinterpret_cast<const char*>(chunk_type.data()), 4) == type)
      found.emplace_back(data.begin(), data.end());
  }
  return found;
}

TEST(PhotoMetadataMerge, KeepsThePngEXIfAndITXtMetadataOfAPhoto) {
  Bytes png = test::read_file(test::fixture_path("metadata/exif_xmp.png"));
  std::vector<Bytes> exif_chunks = png_chunks(png, "eXIf");
  std::vector<Bytes> text_chunks = png_chunks(png, "iTXt");
  ASSERT_EQ(exif_chunks.size(), 1u);
  ASSERT_EQ(text_chunks.size(), 1u);
  // Uncompressed iTXt: keyword, compression flag and method, empty language and translation.
  std::string_view header("XML:com.adobe.xmp\0\0\0\0\0", 22);
  ASSERT_TRUE(std::string_view(reinterpret_cast<const char*>(text_chunks[0].data()), 22) == header);
  Bytes packet(text_chunks[0].begin() + 22, text_chunks[0].end());

  EXPECT_EQ(read_exif_orientation(exif_chunks[0]).value(),
            (ExifOrientation{{300, 1, 300, 1, ResolutionUnit::PerCentimetre}, 6}));
  PhotoMetadata metadata = merge_photo_metadata(parse_exif(exif_chunks[0]).value(), packet, std::nullopt);
  ASSERT_TRUE(metadata.exif.has_value());
  ExifData kept = parse_exif(slot_bytes(metadata.exif)).value();
  // The rewritten Exif keeps seven IFD0, seven Exif and three GPS entries. The Make value is five
  // bytes because its terminating NUL is kept.
  ASSERT_EQ(kept.ifd0.size(), 7u);
  EXPECT_EQ(kept.ifd0[1].tag, 271);
  EXPECT_EQ(kept.ifd0[1].value, bytes_of(std::string_view("Quib", 5)));
  EXPECT_EQ(kept.exif.size(), 7u);
  EXPECT_EQ(kept.gps.size(), 3u);
  EXPECT_EQ(slot_bytes(metadata.xmp), packet);
  EXPECT_FALSE(metadata.iptc.has_value());
}

}  // namespace
}  // namespace quib::photo_metadata_merge_test
