/*
 * Exercises the item-data layer over a parsed container: item_extent_range bounds one extent
 * inside a source buffer, read_item_data turns an item's location into bytes under a per-call
 * limit and an optional shared allowance, exif_item_payload skips an Exif item's offset prefix,
 * and read_exif_item takes a resolution from a meta box's Exif items. Files are built with
 * heif_file and parsed once with an ample budget; reads then point into the container's file_bytes
 * or item_data, which is why files go through keep_alive. The Exif tests use fixture files and a
 * helper that finds the meta payload by walking the top-level boxes.
 */
#include "layer-photo/photo/heif/container/item_data.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/exif_item.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/meta_box.h"
#include "layer-photo/photo/exif/exif_orientation.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"
#include "tests/support/run_reader.h"

namespace quib::item_data_test {
namespace {

using namespace test::heif;

// Same 2^30-byte budget as the other container tests, large enough that only the per-read limits
// and allowances under test refuse anything.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

// Fills size bytes with first, first + 1, and so on, so borrowed and gathered reads can be
// compared byte for byte; counting_bytes(3, 100) is 100, 101, 102.
Bytes counting_bytes(std::size_t size, std::uint8_t first = 0) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// The container's spans point into the file it parsed, so the built file is held by keep_alive
// instead of being left a temporary that would die before the reads.
HeifContainer parse(const Bytes& file) {
  return parse_heif_top_level(keep_alive(file), kAmpleBudget, CancelFlag()).value();
}

TEST(ItemExtentRange, StaysInsideItsSource) {
  const Bytes source(1000, 7);
  // Each extent starts at base + offset in a 1,000-byte source. A length of 0 means up to the end,
  // so 100 gives 900 bytes and 1,000 gives none, while 1,001 starts past it. 600 + 300 with length
  // 100 ends exactly at 1,000 and is accepted; 101 overruns by one. The two wrapping cases are
  // told apart: base plus offset past 64 bits gives the offset error, offset plus length the size
  // error.
  const struct {
    const char* name;
    std::uint64_t base, offset, length;
    std::size_t start, size;
    const char* error;
  } cases[] = {
      {"length 0 at 100 runs to the end", 0, 100, 0, 100, 900, nullptr},
      {"length 0 at 1,000 is empty", 0, 1000, 0, 1000, 0, nullptr},
      {"length 0 at 1,001", 0, 1001, 0, 0, 0, kAvifItemBeyondData},
      {"base offset and offset add", 600, 300, 100, 900, 100, nullptr},
      {"one byte past the end", 600, 300, 101, 0, 0, kAvifItemBeyondData},
      {"offset beyond 64 bits", ~std::uint64_t{0}, 1, 1, 0, 0, kAvifItemOffsetOverflow},
      {"end beyond 64 bits", 0, 10, ~std::uint64_t{0} - 5, 0, 0, kAvifItemSizeOverflow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ItemLocation location;
    location.base_offset = c.base;
    const auto range = item_extent_range(source, location, c.offset, c.length);
    // For refused cases only the error is compared; start and size are left unused.
    if (c.error) {
      EXPECT_EQ(range.error(), c.error);
      continue;
    }
    ASSERT_TRUE(range.has_value()) << range.error();
    EXPECT_EQ(range->data(), source.data() + c.start);
    EXPECT_EQ(range->size(), c.size);
  }
}

TEST(ReadItemData, BorrowsOneExtentAndGathersSeveral) {
  // Item 1 sits in one 10-byte extent; item 2's 30 bytes are split into three extents of 10.
  const HeifContainer container =
      parse(heif_file({.items = {
                           {.id = 1, .payload = counting_bytes(10, 100)},
                           {.id = 2, .payload = counting_bytes(30), .extent_lengths = {10, 10, 10}},
                       }}));
  // A single extent comes back borrowed, as a view into the file bytes; a limit of 9 is one short
  // of its 10 bytes and is refused.
  const ItemData one = read_item_data(container, 1, 10).value();
  EXPECT_TRUE(one.is_borrowed());
  EXPECT_GE(one.bytes().data(), container.file_bytes.data());
  EXPECT_EQ(Bytes(one.bytes().begin(), one.bytes().end()), counting_bytes(10, 100));
  EXPECT_EQ(read_item_data(container, 1, 9).error(), kAvifItemOverBudget);

  // For several extents the limit applies to the gathered total: 29 is refused, 30 passes.
  EXPECT_EQ(read_item_data(container, 2, 29).error(), kAvifItemOverBudget);
  // The extents are copied into one owned buffer, which take_owned then moves out.
  ItemData three = read_item_data(container, 2, 30).value();
  EXPECT_FALSE(three.is_borrowed());
  EXPECT_EQ(Bytes(three.bytes().begin(), three.bytes().end()), counting_bytes(30));
  EXPECT_EQ(std::move(three).take_owned(), counting_bytes(30));
}

// Items that share bytes: every read, borrowed or gathered, draws on the import's allowance
// once its own limit is met, and the read that would overdraw it is refused.
TEST(ReadItemData, TakesEveryReadFromTheImportAllowance) {
  HeifContainer container =
      parse(heif_file({.items = {
                           {.id = 1, .payload = counting_bytes(10)},
                           {.id = 2, .payload = counting_bytes(30), .extent_lengths = {10, 10, 10}},
                       }}));
  ItemAllowances allowances;
  ImportAllowance& allowance = allowances.item_bytes;
  allowance.grant(50);
  // The container only holds a pointer to the allowances, so they must outlive every read made
  // through it.
  container.allowances = &allowances;
  // With 50 granted: the 29-byte limit fails first on its own and takes nothing, item 2 takes 30
  // and item 1 takes 10, leaving 10. Item 2 is then refused as sharing too many bytes, and item 1
  // still gets the last 10 afterwards, so a refused read takes nothing from the allowance.
  EXPECT_EQ(read_item_data(container, 2, 29).error(), kAvifItemOverBudget);
  ASSERT_TRUE(read_item_data(container, 2, 30).has_value());
  ASSERT_TRUE(read_item_data(container, 1, 10).has_value());
  EXPECT_EQ(read_item_data(container, 2, 30).error(), kHeifItemsShareTooManyBytes);
  ASSERT_TRUE(read_item_data(container, 1, 10).has_value()) << "the last 10 bytes";
  EXPECT_EQ(read_item_data(container, 1, 10).error(), kHeifItemsShareTooManyBytes);
  // Granting the maximum and then 1 more leaves the maximum rather than wrapping, so the whole
  // maximum can still be taken.
  allowance.grant(std::numeric_limits<std::uint64_t>::max());
  allowance.grant(1);
  EXPECT_TRUE(allowance.take(std::numeric_limits<std::uint64_t>::max()).has_value()) << "the grant saturates";
}

TEST(ReadItemData, ItemDataOffsetsCountFromTheIdatPayload) {
  const HeifContainer container =
      parse(heif_file({.items = {
                           {.id = 1, .payload = {1, 2, 3}, .in_item_data = true},
                           {.id = 2, .payload = {4, 5}, .in_item_data = true},
                       }}));
  // idat holds the item payloads one after another, so item 2 starts 3 bytes in, past item 1's
  // three bytes, counted from item_data rather than from the file.
  const ItemData second = read_item_data(container, 2, 100).value();
  EXPECT_EQ(second.bytes().data(), container.item_data->data() + 3);
  EXPECT_EQ(Bytes(second.bytes().begin(), second.bytes().end()), (Bytes{4, 5}));
}

TEST(ReadItemData, RefusesItemsItCannotFind) {
  // Construction method 1 puts item 3's bytes in idat, but the file built from it below has no
  // idat box.
  const Bytes construction_1 =
      iloc({{.item_id = 3, .construction_method = 1, .extents = {{0, 1}}}});
  const HeifContainer container = parse(heif_file({
      .items = {{.id = 1, .payload = {1}},
                {.id = 2, .payload = {2}, .without_location = true},
                {.id = 3, .type = "mime"}},
  }));
  // Item 2 has an item info but no location; item 4 has no item info at all.
  EXPECT_EQ(read_item_data(container, 2, 100).error(), kMissingAvifItemLocation);
  EXPECT_EQ(read_item_data(container, 4, 100).error(), kMissingAvifItem);
  const Bytes& file = keep_alive(
      join({ftyp("avif", {}), meta({pitm(3), iinf({infe({.item_id = 3})}), construction_1})}));
  const HeifContainer without_idat = parse_heif_top_level(file, kAmpleBudget, CancelFlag()).value();
  EXPECT_EQ(read_item_data(without_idat, 3, 100).error(), kMissingAvifItemDataBox);
}

TEST(ExifItemPayload, SkipsToTheTiffHeader) {
  // The first four bytes are a big-endian offset past themselves to the TIFF header; with offset 0
  // the payload is the remaining 2 bytes.
  EXPECT_EQ(exif_item_payload(Bytes{0, 0, 0, 0, 9, 8}).value().size(), 2u) << "offset 0";
  // Offset 6 skips "Exif" and two zero bytes, so the payload starts at 4 + 6 = 10, on the
  // byte-order mark.
  const Bytes prefixed = join({be32(6), text("Exif"), Bytes{0, 0}, Bytes{'M', 'M'}});
  const auto payload = exif_item_payload(prefixed).value();
  EXPECT_EQ(payload.data(), prefixed.data() + 10);
  // Offset 3 with only 2 bytes after it runs past the end, and 3 bytes cannot hold the offset
  // itself.
  EXPECT_EQ(exif_item_payload(join({be32(3), Bytes{1, 2}})).error(), kTruncatedAvifMetadata);
  EXPECT_EQ(exif_item_payload(Bytes{0, 0, 0}).error(), kTruncatedAvifMetadata);
}

// The payload of the meta box of a file built with these items.
struct TrackMeta {
  HeifContainer container;
  // Points into the file held by keep_alive, so it stays valid as long as the container does.
  std::span<const std::uint8_t> meta_payload;
};

// The file has no primary item but has a moov, so its top level still parses. Top-level boxes are
// walked until the first meta; next_box gives an empty value at the end, and a file without meta
// throws logic_error.
TrackMeta track_meta(const std::vector<ItemSpec>& items) {
  const Bytes& file = keep_alive(heif_file(
      {.primary_item = std::nullopt, .items = items, .more_top_level = {box("moov", {})}}));
  BoxCursor cursor(file);
  while (const auto box = next_box(cursor).value())
    if (box->type == four_cc("meta")) return {parse(file), box->payload};
  throw std::logic_error("no meta box");
}

// Prefixes the fixture with offset 0, so its TIFF header follows straight after the four offset
// bytes.
Bytes exif_item(const char* fixture) {
  return join({be32(0), test::read_file(test::fixture_path(fixture))});
}

TEST(ReadExifItem, TheLastExifItemGivesTheResolution) {
  // Item 3, the last Exif item, gives 300/1 per centimetre in both directions; the mime item
  // between is passed over. Without a meta payload the read succeeds with no value.
  const ImageResolution per_centimetre{300, 1, 300, 1, ResolutionUnit::PerCentimetre};
  const TrackMeta two =
      track_meta({{.id = 1, .type = "Exif", .payload = exif_item("metadata/orientation_2.exif")},
                  {.id = 2, .type = "mime", .payload = {1}},
                  {.id = 3, .type = "Exif", .payload = exif_item("metadata/exif_be.exif")}});
  EXPECT_EQ(read_exif_item(two.meta_payload, two.container, kAmpleBudget, CancelFlag()).value(),
            per_centimetre);
  EXPECT_EQ(read_exif_item(std::nullopt, two.container, kAmpleBudget, CancelFlag()).value(),
            std::nullopt);

  // Here the last Exif item is a bare big-endian TIFF header (MM, 42, first directory at 8) with
  // an empty directory, so there is no resolution even though the earlier item is the exif_be
  // fixture.
  const TrackMeta no_resolution =
      track_meta({{.id = 1, .type = "Exif", .payload = exif_item("metadata/exif_be.exif")},
                  {.id = 2,
                   .type = "Exif",
                   .payload = join({be32(0), text("MM"), be16(42), be32(8), be16(0), be32(0)})}});
  EXPECT_EQ(read_exif_item(no_resolution.meta_payload, no_resolution.container, kAmpleBudget,
                           CancelFlag())
                .value(),
            std::nullopt);
}

TEST(ReadExifItem, ErrorsEndTheWalk) {
  // A byte order of XX is no TIFF header and gives the Exif error; an offset of 9 with nothing
  // after it runs past the item and gives the truncation error.
  const TrackMeta broken =
      track_meta({{.id = 1, .type = "Exif", .payload = join({be32(0), text("XX")})}});
  EXPECT_EQ(
      read_exif_item(broken.meta_payload, broken.container, kAmpleBudget, CancelFlag()).error(),
      kInvalidExifMetadata);
  const TrackMeta cut = track_meta({{.id = 1, .type = "Exif", .payload = be32(9)}});
  EXPECT_EQ(read_exif_item(cut.meta_payload, cut.container, kAmpleBudget, CancelFlag()).error(),
            kTruncatedAvifMetadata);
}

TEST(ReadExifItem, TheItemLimitIsTheBudgetLeftAfterTheMetaBox) {
  const Bytes payload = exif_item("metadata/orientation_2.exif");
  const TrackMeta meta_box = track_meta({{.id = 1, .type = "Exif", .payload = payload}});
  // One budget covers both the meta box and the item: charged is what parsing the meta box alone
  // costs, and the item, 4 offset bytes included, may use only what remains. One byte under
  // charged + payload.size() refuses the item, and one byte under charged already fails on the
  // meta box.
  const std::uint64_t charged =
      parse_standalone_meta(meta_box.container.file_bytes, meta_box.meta_payload, kAmpleBudget,
                            CancelFlag())
          .value()
          .metadata_charged;
  EXPECT_TRUE(read_exif_item(meta_box.meta_payload, meta_box.container, charged + payload.size(),
                             CancelFlag())
                  .has_value());
  EXPECT_EQ(read_exif_item(meta_box.meta_payload, meta_box.container, charged + payload.size() - 1,
                           CancelFlag())
                .error(),
            kAvifItemOverBudget);
  EXPECT_EQ(
      read_exif_item(meta_box.meta_payload, meta_box.container, charged - 1, CancelFlag()).error(),
      kAvifMetadataOverBudget);
}

}  // namespace
}  // namespace quib::item_data_test
