/*
 * Tests how the HEIF top-level parser reads a meta box. Each test builds a small file (or a bare
 * meta payload) with the shared builder and checks one of three things: the parsed container's
 * fields, the error string for a malformed child, or the metadata charge against the budget.
 * Results that keep views into the file get their bytes through `keep_alive`, so those bytes
 * outlive the returned container.
 */
#include "layer-photo/photo/heif/container/meta_box.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_properties_box.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"

namespace quib::meta_box_test {
namespace {

using namespace test::heif;

// 2^30 units, far above any charge here, so only tests that pass a smaller budget can run out.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

// A file whose meta box holds a handler, the primary item 1 and `children`.
Result<HeifContainer> parse_meta(std::vector<Bytes> children, std::uint64_t budget = kAmpleBudget,
                                 const CancelFlag& cancel = CancelFlag()) {
  // Put first so every case has a primary item; the caller's children follow in their given order.
  children.insert(children.begin(), pitm(1));
  // The container keeps views into these bytes, so the file must outlive this call; `keep_alive`
  // parks it in a static deque.
  const Bytes& file = keep_alive(join({ftyp("avif", {}), meta(children)}));
  return parse_heif_top_level(file, budget, cancel);
}

// A plain box with no version word, so tests can make a payload shorter than a full-box header.
Bytes raw_box(std::string_view type, const Bytes& payload) { return box(type, payload); }

// Worked sizes: a version-0 `pitm` needs 4 + 2 bytes, so 5 is truncated and 7 leaves one byte
// over. Version 1 needs 4 + 4, so 7 is truncated. The short `hdlr` holds 4 + 4 + 3 = 11 bytes.
// `be32(2)` declares a child smaller than its own 8-byte header.
TEST(ParseMetaBox, RefusesBadChildren) {
  const struct {
    const char* name;
    Bytes meta_box;
    const char* error;
  } cases[] = {
      {"meta version 1", full_box("meta", 1, 0, pitm(1)), kUnsupportedAvifMetaVersion},
      {"meta flags", full_box("meta", 0, 1, pitm(1)), kUnsupportedAvifMetaVersion},
      {"meta under 4 bytes", box("meta", {0, 0, 0}), kTruncatedAvifMetadata},
      {"two hdlr", meta({hdlr(), pitm(1), hdlr()}), kDuplicateAvifMetadataBox},
      {"hdlr version", meta({full_box("hdlr", 1, 0, Bytes(20, 0)), pitm(1)}), kInvalidAvifHandler},
      {"hdlr under 4 bytes", meta({raw_box("hdlr", {0, 0}), pitm(1)}), kTruncatedAvifMetadata},
      {"hdlr under 12 bytes",
       meta({raw_box("hdlr", join({be32(0), be32(0), text("pic")})), pitm(1)}),
       kTruncatedAvifMetadata},
      {"hdlr of video", meta({hdlr("vide"), pitm(1)}), kUnsupportedAvifMetadataHandler},
      {"pitm version 2", meta({full_box("pitm", 2, 0, be32(1))}), kInvalidAvifPrimaryItem},
      {"pitm flags", meta({full_box("pitm", 0, 1, be16(1))}), kInvalidAvifPrimaryItem},
      {"pitm of 5 bytes", meta({raw_box("pitm", {0, 0, 0, 0, 1})}), kTruncatedAvifMetadata},
      {"pitm version 1 of 7 bytes", meta({raw_box("pitm", {1, 0, 0, 0, 0, 0, 1})}),
       kTruncatedAvifMetadata},
      {"pitm of 7 bytes", meta({raw_box("pitm", {0, 0, 0, 0, 0, 1, 0})}),
       kUnexpectedAvifMetadataBytes},
      {"two ipco", meta({pitm(1), iprp({ipco({}), ipco({})})}), kDuplicateAvifPropertyStore},
      {"broken iprp child", meta({pitm(1), iprp({be32(2)})}), kTruncatedAvifMetadata},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the error is read, so these bytes need not outlive the call.
    const Bytes file = join({ftyp("avif", {}), c.meta_box});
    EXPECT_EQ(parse_heif_top_level(file, kAmpleBudget, CancelFlag()).error(), c.error);
  }
}

// Version 0 stores a 16-bit id and version 1 a 32-bit one; 0x12345678 only fits the long form.
TEST(ParseMetaBox, ReadsBothPrimaryItemForms) {
  EXPECT_EQ(parse_meta({}).value().primary_item, 1u);
  const Bytes file = join({ftyp("avif", {}), meta({pitm(0x12345678, 1)})});
  EXPECT_EQ(parse_heif_top_level(file, kAmpleBudget, CancelFlag()).value().primary_item,
            0x12345678u);
}

// The `pitm` alone is charged 68. Two `free` boxes and an unrecognised type add nothing.
TEST(ParseMetaBox, SkipsUnknownChildrenForFree) {
  const std::uint64_t charged = parse_meta({}).value().metadata_charged;
  EXPECT_EQ(charged, 68u);
  const HeifContainer container =
      parse_meta({box("free", {1}), box("free", {2}), box("grpx", {})}).value();
  EXPECT_EQ(container.metadata_charged, charged);
}

// The `grpl` and `idat` payloads are kept as byte views; the group list's size of 2 is its raw
// payload `{1, 2}`.
TEST(ParseMetaBox, KeepsTheGroupListAndItemData) {
  const HeifContainer container = parse_meta({box("grpl", {1, 2}), idat({3, 4, 5})}).value();
  ASSERT_TRUE(container.group_list && container.item_data);
  EXPECT_EQ(container.group_list->size(), 2u);
  EXPECT_EQ(Bytes(container.item_data->begin(), container.item_data->end()), (Bytes{3, 4, 5}));
}

TEST(ParseMetaBox, ChargesEachRecognisedChildAndPollsCancel) {
  // `hdlr` plus `pitm` cost 2 × 68, and a budget of exactly that passes, so the limit is
  // inclusive; one unit less fails.
  EXPECT_EQ(parse_meta({hdlr()}, 2 * 68).value().metadata_charged, 2 * 68u);
  EXPECT_EQ(parse_meta({hdlr()}, 2 * 68 - 1).error(), kAvifMetadataOverBudget);
  CancelFlag cancel;
  cancel.set(1);
  const Bytes meta_box = meta({pitm(1)});
  // Drops the 8-byte box header, since `parse_meta_box` takes the payload starting at the version
  // word.
  const Bytes meta_payload(meta_box.begin() + 8, meta_box.end());
  AvifMetadataBudget budget(cancel, kAmpleBudget);
  HeifContainer container;
  // The budget is ample, so the error can only come from the budget polling the cancel flag.
  EXPECT_EQ(parse_meta_box(container, meta_payload, budget).error(), kImageOperationCancelled);
}

// The unknown `zzzz` is stored like the known ones. The `ispe` payload is its 4-byte version word
// plus 8 bytes of width and height.
TEST(ParseItemProperties, StoresEveryPropertyBoxInOrder) {
  const HeifContainer container =
      parse_meta({iprp({ipco({ispe(3, 4), box("zzzz", {9}), irot(1)})})}).value();
  ASSERT_EQ(container.property_store.size(), 3u);
  EXPECT_EQ(container.property_store[0].type, four_cc("ispe"));
  EXPECT_EQ(container.property_store[0].payload.size(), 12u) << "a FullBox keeps its version word";
  EXPECT_EQ(container.property_store[1].type, four_cc("zzzz"));
  EXPECT_EQ(container.property_store[2].payload[0], 1);
  // Three properties of 24 + 64 bytes besides the two meta children.
  EXPECT_EQ(container.metadata_charged, 2 * 68 + 3 * 88u);
}

// `narrow` encodes id 7 in 16 bits with 8-bit associations 0x83, 0x00, 0x01. `wide` is version 1
// with flags 1: a 32-bit id and 16-bit associations 0x8003, 0, 1. Both must give the same result,
// with index 3 stored as zero-based 2.
TEST(ParseItemProperties, ReadsBothAssociationWidths) {
  const Bytes narrow = ipma({{7, {{3, true}, {0, false}, {1, false}}}});
  const Bytes wide = join(
      {be32(1 << 24 | 1), be32(1), be32(7), Bytes{3}, be16(0x8003), be16(0x0000), be16(0x0001)});
  for (const Bytes& association_box : {narrow, box("ipma", wide)}) {
    const HeifContainer container = parse_meta({iprp({association_box})}).value();
    ASSERT_EQ(container.associations.size(), 1u);
    const ItemAssociations& entry = container.associations[0];
    EXPECT_EQ(entry.item_id, 7u);
    ASSERT_EQ(entry.associations.size(), 2u) << "index 0 names no property";
    EXPECT_EQ(entry.associations[0].property_index, 2u);
    EXPECT_TRUE(entry.associations[0].essential);
    EXPECT_EQ(entry.associations[1].property_index, 0u);
    EXPECT_FALSE(entry.associations[1].essential);
  }
}

// With version 1, each entry needs at least 4 + 1 bytes, so 2 entries cannot fit in 9. Under flags
// 1, a count of 2 needs 4 association bytes but only 3 remain.
TEST(ParseItemProperties, RefusesBadAssociations) {
  const struct {
    const char* name;
    Bytes association_box;
    const char* error;
  } cases[] = {
      {"version 2", full_box("ipma", 2, 0, be32(0)), kUnsupportedAvifAssociationVersion},
      {"flags 2", full_box("ipma", 0, 2, be32(0)), kUnsupportedAvifAssociationVersion},
      {"under 4 bytes", box("ipma", {0}), kTruncatedAvifMetadata},
      {"no entry count", full_box("ipma", 0, 0, {0, 0}), kTruncatedAvifMetadata},
      {"4,097 entries", full_box("ipma", 0, 0, join({be32(4097), Bytes(4097 * 3, 0)})),
       kInvalidAvifAssociationCount},
      {"2 entries in 9 bytes", full_box("ipma", 1, 0, join({be32(2), Bytes(9, 0)})),
       kInvalidAvifAssociationCount},
      {"associations past the end",
       full_box("ipma", 0, 1, join({be32(1), be16(1), Bytes{2}, be16(1), Bytes{0}})),
       kTruncatedAvifAssociations},
      {"bytes after the last entry",
       full_box("ipma", 0, 0, join({be32(1), be16(1), Bytes{0}, Bytes{0}})),
       kUnexpectedAvifMetadataBytes},
      {"two boxes name one item", join({ipma({{5, {}}}), ipma({{5, {}}})}),
       kDuplicateAvifItemRecords},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_meta({iprp({c.association_box})}).error(), c.error);
  }
}

// Entries from both boxes are merged and then sorted by id, whatever box they came from.
TEST(ParseItemProperties, AppendsTheEntriesOfEveryAssociationBox) {
  const HeifContainer container =
      parse_meta({iprp({ipma({{9, {{1, false}}}}), ipma({{2, {}}, {5, {}}}, 1)})}).value();
  std::vector<std::uint32_t> ids;
  for (const ItemAssociations& entry : container.associations) ids.push_back(entry.item_id);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 5, 9})) << "sorted by item id";
}

// A repeated id is refused in `iinf` and `iloc` alike.
TEST(SortItemRecords, RefusesAnItemNamedTwice) {
  const Bytes two_infos = iinf({infe({.item_id = 3}), infe({.item_id = 3})});
  EXPECT_EQ(parse_meta({two_infos}).error(), kDuplicateAvifItemRecords);
  const Bytes two_locations =
      iloc({{.item_id = 4, .extents = {{0, 1}}}, {.item_id = 4, .extents = {{0, 1}}}});
  EXPECT_EQ(parse_meta({two_locations}).error(), kDuplicateAvifItemRecords);
}

// The file bytes and the meta payload are passed separately: no `ftyp` is needed, and the
// container points at the caller's bytes. `hdlr` and `iinf` cost 68 each and the one `infe` 76, so
// 2 × 68 + 75 falls one short.
TEST(ParseStandaloneMeta, NeedsNeitherBrandsNorAPrimaryItem) {
  const Bytes meta_box = meta({hdlr(), iinf({infe({.item_id = 2, .item_type = "Exif"})})});
  const Bytes payload(meta_box.begin() + 8, meta_box.end());
  const Bytes file = {1, 2, 3};
  const HeifContainer container =
      parse_standalone_meta(file, payload, kAmpleBudget, CancelFlag()).value();
  EXPECT_FALSE(container.primary_item.has_value());
  ASSERT_EQ(container.item_infos.size(), 1u);
  EXPECT_EQ(container.file_bytes.data(), file.data());
  EXPECT_EQ(container.metadata_charged, 2 * 68u + 76u);
  EXPECT_EQ(parse_standalone_meta(file, payload, 2 * 68 + 75, CancelFlag()).error(),
            kAvifMetadataOverBudget);
}

}  // namespace
}  // namespace quib::meta_box_test
