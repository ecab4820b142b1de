/*
 * Checks the record lists built when the meta box is parsed (item infos, item locations and item
 * references) and the lookups over them: find_item, single_reference and the ReferenceIndex
 * queries. Each test puts its boxes into a meta box after a pitm of 1 and parses the whole file,
 * so records are read through parse_heif_top_level rather than by each box's parser alone.
 * Accepting tests compare the container's lists field by field; refusing tests feed one malformed
 * child at a time and compare the error constant, which fixes which check is reported when a box
 * is wrong in several ways. Each of the three record kinds is also tried with 4,097 records and
 * refused as too many.
 */
#include <gtest/gtest.h>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/item_infos.h"
#include "layer-photo/photo/heif/container/item_locations.h"
#include "layer-photo/photo/heif/container/item_references.h"
#include "layer-photo/photo/heif/container/reference_index.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"

namespace quib::item_records_test {
namespace {

using namespace test::heif;

// Same 2^30-byte budget as the other container tests, so no list here is refused for its charge.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

// pitm(1) is put first so the file always has a primary item and a refusal can only come from the
// children under test; the file is kept alive because the container's spans view it.
Result<HeifContainer> parse_meta(std::vector<Bytes> children, std::uint64_t budget = kAmpleBudget) {
  children.insert(children.begin(), pitm(1));
  const Bytes& file = keep_alive(join({ftyp("avif", {}), meta(children)}));
  return parse_heif_top_level(file, budget, CancelFlag());
}

struct RefusalCase {
  const char* name;
  Bytes meta_child;
  const char* error;
};

// Each case parses a meta box holding only its one child and must give exactly the listed error.
void expect_refusals(std::initializer_list<RefusalCase> cases) {
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_meta({c.meta_child}).error(), c.error);
  }
}

TEST(ParseItemInfos, ReadsEveryEntryForm) {
  // Entries are written out of id order. The first is hidden through flag 1, the second uses infe
  // version 3 for a 32-bit id, and the mime entries vary content type, encoding and the closing
  // NUL; the trailing 1 makes the iinf version 1.
  const HeifContainer container =
      parse_meta(
          {iinf({infe({.item_id = 9, .item_type = "av01", .flags = 1}),
                 infe({.item_id = 0x10000, .item_type = "grid", .version = 3}),
                 infe({.item_id = 3,
                       .item_type = "mime",
                       .content_type = "application/rdf+xml",
                       .content_encoding = "gzip"}),
                 infe({.item_id = 4, .item_type = "mime", .content_type = "application/rdf+xml;x"}),
                 infe({.item_id = 5,
                       .item_type = "mime",
                       .content_type = "application/rdf+xml",
                       .content_type_nul = false}),
                 infe({.item_id = 6, .item_type = "mime"}),
                 infe({.item_id = 7, .item_type = "uri ", .content_type = "application/rdf+xml"}),
                 infe({.item_id = 8, .item_type = "Exif", .protection_index = 1})},
                1)})
          .value();
  struct Expected {
    std::uint32_t id;
    const char* type;
    bool hidden, is_protected, xmp;
  };
  // Infos come back sorted by item id, not in file order. xmp is true for the mime items whose
  // content type is exactly application/rdf+xml, even with an encoding or without the closing NUL,
  // and false for a suffixed type, no type, or a uri item. A nonzero protection index marks the
  // item protected.
  const Expected expected[] = {
      {3, "mime", false, false, true},  {4, "mime", false, false, false},
      {5, "mime", false, false, true},  {6, "mime", false, false, false},
      {7, "uri ", false, false, false}, {8, "Exif", false, true, false},
      {9, "av01", true, false, false},  {0x10000, "grid", false, false, false}};
  ASSERT_EQ(container.item_infos.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].id);
    const ItemInfo& info = container.item_infos[i];
    EXPECT_EQ(info.item_id, expected[i].id);
    EXPECT_EQ(four_cc_text(info.item_type), expected[i].type);
    EXPECT_EQ(info.hidden, expected[i].hidden);
    EXPECT_EQ(info.is_protected, expected[i].is_protected);
    EXPECT_EQ(info.xmp, expected[i].xmp);
  }
}

TEST(ParseItemInfos, RefusesBadInfos) {
  const Bytes entry = infe({.item_id = 1});
  // iinf version 1 takes a 32-bit count, so two bytes are truncated. A count of 2^32 - 1, or of 2
  // with bytes for one, is refused as truncated item info; one entry beyond the count, or a child
  // that is not infe, is invalid. infe version 1 and infe flags 2 are unsupported. A version 2
  // infe of 7 bytes ends inside its 4-byte type after the 2-byte id and protection index, and an
  // item name must end in NUL.
  expect_refusals({
      {"iinf version 2", full_box("iinf", 2, 0, be16(0)), kUnsupportedAvifItemInfoVersion},
      {"iinf flags", full_box("iinf", 0, 1, be16(0)), kUnsupportedAvifItemInfoVersion},
      {"iinf without a count", full_box("iinf", 1, 0, be16(0)), kTruncatedAvifMetadata},
      {"2^32 - 1 entries", iinf({entry}, 1, 0xFFFFFFFF), kTruncatedAvifItemInfo},
      {"one entry too many for the bytes", iinf({entry}, 0, 2), kTruncatedAvifItemInfo},
      {"more entries than announced", iinf({entry, infe({.item_id = 2})}, 0, 1),
       kInvalidAvifItemInfo},
      {"a child that is not infe", iinf({box("free", Bytes(12, 0))}), kInvalidAvifItemInfo},
      {"infe version 1", iinf({full_box("infe", 1, 0, Bytes(12, 0))}), kUnsupportedAvifItemInfo},
      {"infe flags 2", iinf({infe({.flags = 2})}), kUnsupportedAvifItemInfo},
      {"infe cut in its type", iinf({full_box("infe", 2, 0, Bytes(7, 0)), Bytes(8, 0)}, 0, 1),
       kTruncatedAvifMetadata},
      {"name without its NUL",
       iinf({full_box("infe", 2, 0, join({be16(1), be16(0), text("av01abc")}))}),
       kInvalidAvifItemName},
      {"4,097 entries", iinf(std::vector<Bytes>(4097, entry)), kTooManyAvifMetadataRecords},
  });
}

TEST(ParseItemInfos, FewerEntriesThanAnnouncedAtTheEnd) {
  // The bytes could hold two entries, but only one follows.
  const Bytes entry = infe({.item_id = 1, .name = "a name long enough for two"});
  // The long name makes the one entry big enough that the bytes could suit two, so the shortfall
  // appears only when no second entry follows; it gives the same error as a count the bytes cannot
  // hold.
  EXPECT_EQ(parse_meta({iinf({entry}, 0, 2)}).error(), kTruncatedAvifItemInfo);
}

TEST(ParseItemLocations, ReadsEveryVersionAndFieldSize) {
  // IlocForm lists version, offset size, length size, base offset size and index size. Version 0
  // has no index field, so an index size of 3 passes there; a field size of 0 leaves the field
  // out; version 2 widens item ids to 32 bits; a nonzero index size with index 0 is accepted in
  // version 1.
  const struct {
    const char* name;
    IlocForm form;
    LocationSpec location;
  } cases[] = {
      {"version 0, 4-byte fields", {0, 4, 4, 0, 0}, {.item_id = 2, .extents = {{10, 20}, {40, 5}}}},
      {"version 0 ignores the index nibble",
       {0, 4, 4, 4, 3},
       {.item_id = 2, .base_offset = 7, .extents = {{10, 20}}}},
      {"version 1, idat, 8-byte fields",
       {1, 8, 8, 8, 0},
       {.item_id = 2,
        .construction_method = 1,
        .base_offset = 1ull << 40,
        .extents = {{1ull << 33, 3}}}},
      {"version 1 with a zero index", {1, 4, 4, 0, 4}, {.item_id = 2, .extents = {{1, 2}}}},
      {"version 2, 32-bit ids, no offsets",
       {2, 0, 4, 0, 0},
       {.item_id = 0x20000, .extents = {{0, 9}}}},
      {"length 0", {1, 4, 0, 0, 0}, {.item_id = 2, .extents = {{12, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes location_box = iloc({c.location}, c.form);
    const HeifContainer container = parse_meta({location_box}).value();
    ASSERT_EQ(container.locations.size(), 1u);
    const ItemLocation& location = container.locations[0];
    EXPECT_EQ(location.item_id, c.location.item_id);
    EXPECT_EQ(static_cast<int>(location.construction_method), c.location.construction_method);
    EXPECT_EQ(location.base_offset, c.location.base_offset);
    ASSERT_EQ(location.extents.size(), c.location.extents.size());
    for (std::size_t i = 0; i < location.extents.size(); ++i) {
      // An offset or length whose field size is 0 is absent from the box and reads back as 0,
      // whatever value the spec held.
      EXPECT_EQ(location.extents[i].offset, c.form.offset_size ? c.location.extents[i].offset : 0u);
      EXPECT_EQ(location.extents[i].length, c.form.length_size ? c.location.extents[i].length : 0u);
    }
  }
}

TEST(ParseItemLocations, RefusesBadLocations) {
  const LocationSpec one = {.item_id = 1, .extents = {{0, 4}}};
  // Offset size 2, base offset size 5 and index size 1 are refused. The hand-made boxes use offset
  // and length sizes of 4 (0x44) with no base or index, so a version 1 item needs 2 + 2 + 2 + 2
  // bytes before its 8-byte extents: 15 bytes for two items are truncated, two extents with bytes
  // for one are invalid, and one spare byte after the last item is unexpected. Construction method
  // 2 and data reference 1 share one error; a nonzero extent index has its own.
  expect_refusals({
      {"version 3", full_box("iloc", 3, 0, Bytes(4, 0)), kUnsupportedAvifLocationVersion},
      {"flags", full_box("iloc", 1, 1, Bytes(4, 0)), kUnsupportedAvifLocationVersion},
      {"under 6 bytes", full_box("iloc", 1, 0, {0x44}), kTruncatedAvifMetadata},
      {"offset size 2", iloc({one}, {1, 2, 4, 0, 0}), kInvalidAvifLocationFieldSize},
      {"base offset size 5", iloc({one}, {1, 4, 4, 5, 0}), kInvalidAvifLocationFieldSize},
      {"index size 1", iloc({one}, {1, 4, 4, 0, 1}), kInvalidAvifLocationFieldSize},
      {"more items than bytes",
       full_box("iloc", 1, 0, join({Bytes{0x44, 0x00}, be16(2), Bytes(15, 0)})),
       kTruncatedAvifLocations},
      {"construction method 2",
       iloc({{.item_id = 1, .construction_method = 2, .extents = {{0, 4}}}}),
       kUnsupportedAvifItemDataReference},
      {"data reference 1", iloc({{.item_id = 1, .data_reference_index = 1, .extents = {{0, 4}}}}),
       kUnsupportedAvifItemDataReference},
      {"no extents", iloc({{.item_id = 1}}), kInvalidAvifItemExtents},
      {"all field sizes 0", iloc({one}, {1, 0, 0, 0, 0}), kInvalidAvifItemExtents},
      {"more extents than bytes",
       full_box("iloc", 1, 0,
                join({Bytes{0x44, 0x00}, be16(1), be16(1), be16(0), be16(0), be16(2), be32(0),
                      be32(4)})),
       kInvalidAvifItemExtents},
      {"extent index 1", iloc({{.item_id = 1, .extents = {{0, 4, 1}}}}, {1, 4, 4, 0, 4}),
       kUnsupportedAvifExtentIndex},
      {"bytes after the last item",
       full_box("iloc", 1, 0,
                join({Bytes{0x44, 0x00}, be16(1), be16(1), be16(0), be16(0), be16(1), be32(0),
                      be32(4), Bytes{0}})),
       kUnexpectedAvifMetadataBytes},
      {"4,097 locations", iloc(std::vector<LocationSpec>(4097, one)), kTooManyAvifMetadataRecords},
  });
}

TEST(ParseItemReferences, KeepsEveryTypeInFileOrder) {
  // References keep file order and their types, even the unknown zzzz with no targets; the
  // trailing 1 makes iref version 1, which reads 32-bit item ids.
  const HeifContainer container =
      parse_meta(
          {iref({{"dimg", 1, {2, 3, 4}}, {"thmb", 5, {1}}, {"cdsc", 6, {1}}, {"zzzz", 7, {}}})})
          .value();
  ASSERT_EQ(container.references.size(), 4u);
  EXPECT_EQ(container.references[0].reference_type, four_cc("dimg"));
  EXPECT_EQ(container.references[0].to_ids, (std::vector<std::uint32_t>{2, 3, 4}));
  EXPECT_EQ(container.references[1].reference_type, four_cc("thmb"));
  EXPECT_EQ(container.references[1].from_id, 5u);
  EXPECT_EQ(container.references[3].to_ids.size(), 0u);
  const HeifContainer wide = parse_meta({iref({{"auxl", 0x10001, {0x10002}}}, 1)}).value();
  EXPECT_EQ(wide.references[0].from_id, 0x10001u);
  EXPECT_EQ(wide.references[0].to_ids, (std::vector<std::uint32_t>{0x10002}));
}

TEST(ParseItemReferences, RefusesBadReferences) {
  // iref version 2 or nonzero flags is unsupported, and two bytes cannot hold version and flags. A
  // dimg child with a from id but no count is truncated; in version 1 a second to-id of only 2
  // bytes is truncated references; one spare byte after the last to-id is unexpected.
  expect_refusals({
      {"version 2", full_box("iref", 2, 0, {}), kUnsupportedAvifReferenceVersion},
      {"flags", full_box("iref", 0, 4, {}), kUnsupportedAvifReferenceVersion},
      {"under 4 bytes", box("iref", {0, 0}), kTruncatedAvifMetadata},
      {"no count", full_box("iref", 0, 0, box("dimg", be16(1))), kTruncatedAvifMetadata},
      {"more ids than bytes",
       full_box("iref", 1, 0, box("dimg", join({be32(1), be16(2), be32(2), be16(3)}))),
       kTruncatedAvifReferences},
      {"bytes left in the box",
       full_box("iref", 0, 0, box("dimg", join({be16(1), be16(1), be16(2), Bytes{0}}))),
       kUnexpectedAvifMetadataBytes},
      {"4,097 to-ids", iref({{"dimg", 1, std::vector<std::uint32_t>(4097, 2)}}),
       kTooManyAvifMetadataRecords},
  });
}

TEST(ItemLookups, FindItemAndSingleReference) {
  // Item 2 is protected and item 3 has references but no info; item 4 has two auxl references, to
  // 1 and to 2.
  const HeifContainer container =
      parse_meta({
                     iinf({infe({.item_id = 1}), infe({.item_id = 2, .protection_index = 1})}),
                     iref({{"dimg", 1, {2}}, {"auxl", 3, {1}}, {"auxl", 4, {1}}, {"auxl", 4, {2}}}),
                 })
          .value();
  // find_item refuses a protected item and an unknown id with different errors.
  EXPECT_EQ(find_item(container, 1).value()->item_id, 1u);
  EXPECT_EQ(find_item(container, 2).error(), kProtectedAvifImage);
  EXPECT_EQ(find_item(container, 3).error(), kMissingAvifItem);
  // single_reference gives the to-ids of the one reference of that type from the item, an empty
  // list when there is none, and refuses an item with two references of that type.
  const auto dimg = single_reference(container, 1, four_cc("dimg")).value();
  EXPECT_EQ(std::vector<std::uint32_t>(dimg.begin(), dimg.end()), (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(single_reference(container, 1, four_cc("auxl")).value().empty());
  EXPECT_EQ(single_reference(container, 3, four_cc("auxl")).value().size(), 1u);
  EXPECT_EQ(single_reference(container, 4, four_cc("auxl")).error(), kDuplicateAvifItemReferences);
}

// The places, among the container's references, of the references a lookup finds.
std::vector<std::uint32_t> places(std::span<const ReferenceKey> keys) {
  std::vector<std::uint32_t> found;
  // reference is the reference's position in container.references, so the result can be compared
  // with file order.
  for (const ReferenceKey& key : keys) found.push_back(key.reference);
  return found;
}

TEST(ReferenceIndex, FindsTheReferencesOfOneTypeAndItemInFileOrder) {
  // auxl from 7 lists item 1 twice, which shows whether references_to reports a reference once or
  // per mention.
  const HeifContainer container =
      parse_meta({iref({{"auxl", 7, {1, 1, 2}},
                        {"dimg", 1, {7}},
                        {"auxl", 5, {1}},
                        {"auxl", 7, {3}},
                        {"cdsc", 6, {1}},
                        {"auxl", 4, {1}}})})
          .value();
  const ReferenceIndex& index = container.reference_index;
  struct Case {
    const char* name;
    std::span<const ReferenceKey> keys;
    std::vector<std::uint32_t> places;
  };
  // references_to finds references of the type whose to-ids include the item, giving reference 0
  // once despite its two mentions of 1; references_from matches the from id, so auxl from 7 gives
  // 0 and 3 in file order, and item 1's dimg reference is not counted as auxl.
  const std::vector<Case> cases = {
      {"auxl listing 1, each reference once", references_to(index, 1, four_cc("auxl")), {0, 2, 5}},
      {"cdsc listing 1", references_to(index, 1, four_cc("cdsc")), {4}},
      {"dimg listing 7", references_to(index, 7, four_cc("dimg")), {1}},
      {"nothing lists 9", references_to(index, 9, four_cc("auxl")), {}},
      {"auxl from 7", references_from(index, 7, four_cc("auxl")), {0, 3}},
      {"dimg from 1", references_from(index, 1, four_cc("dimg")), {1}},
      {"auxl from 1", references_from(index, 1, four_cc("auxl")), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(places(c.keys), c.places);
  }
}

}  // namespace
}  // namespace quib::item_records_test
