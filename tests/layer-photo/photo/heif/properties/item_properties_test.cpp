/*
 * Tests how an item's associated properties are read into ItemProperties, and which malformed,
 * duplicated, misordered or unsupported properties are refused with which exact error text. Most
 * cases build a small HEIF file holding one item with the listed properties, parse its top level,
 * and ask item_properties for item 1. The same box parsing is also reached straight through
 * parse_sample_entry_properties and through a PropertyCollector. Parsed containers are kept in a
 * static deque, so references handed out by earlier cases stay valid.
 */
#include "layer-photo/photo/heif/properties/item_properties.h"

#include <gtest/gtest.h>

#include <deque>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/properties/property_boxes.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"

namespace quib::item_properties_test {
namespace {

using namespace test::heif;

// 1 << 30 is 1073741824 bytes, passed as the parse budget for these few-byte files.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

// The file has one item, id 1, with a one-byte payload. A deque is used because emplace_back never
// moves its earlier elements, so every reference returned stays valid for the rest of the run.
const HeifContainer& container_of(std::vector<PropertySpec> properties) {
  static std::deque<HeifContainer> containers;
  const Bytes& file =
      keep_alive(heif_file({.items = {{.id = 1, .payload = {1}, .properties = properties}}}));
  return containers.emplace_back(parse_heif_top_level(file, kAmpleBudget, CancelFlag()).value());
}

Result<ItemProperties> properties_of(std::vector<PropertySpec> properties) {
  return item_properties(container_of(std::move(properties)), 1);
}

// The second field is the essential flag on the item's association with the property.
PropertySpec essential(Bytes property) { return {std::move(property), true}; }
PropertySpec optional(Bytes property) { return {std::move(property), false}; }

// An absent value gives "(none)", so a value that is present but empty, such as an auxC with an
// empty type, still reads as "".
std::string bytes_text(std::optional<std::span<const std::uint8_t>> bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

// The av1C read back is the builder's four leading bytes followed by the two passed here; av1c()
// alone gives four bytes. Both pasp boxes are square, so both are accepted. clap, irot and imir
// are essential and listed in that order, as the refusal table requires. Essential clli and mdcv
// are accepted, and the optional a1op is passed over.
TEST(ItemProperties, ReadsEveryPropertyOfTheTable) {
  const Bytes icc = text("profile bytes");
  const ItemProperties p =
      properties_of({optional(ispe(640, 480)), optional(av1c({0x0A, 0x0B})), optional(hvcc(30)),
                     optional(colr_nclx(9, 16, 9, 0x80)), optional(colr_profile("prof", icc)),
                     optional(pixi({10, 10, 10})), optional(pasp(2, 2)), optional(pasp(1, 1)),
                     essential(clap({.width_n = 50, .height_n = 40})), essential(irot(3)),
                     essential(imir(1)),
                     optional(auxc("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha", {1, 2})),
                     essential(clli()), essential(mdcv()), optional(box("a1op", {0}))})
          .value();
  ASSERT_TRUE(p.spatial_extent);
  EXPECT_EQ(p.spatial_extent->width, 640u);
  EXPECT_EQ(p.spatial_extent->height, 480u);
  ASSERT_TRUE(p.av1_config);
  EXPECT_EQ(Bytes(p.av1_config->begin(), p.av1_config->end()),
            (Bytes{0x81, 0x00, 0x0C, 0x00, 0x0A, 0x0B}));
  EXPECT_EQ(p.hevc_config->size(), 30u);
  EXPECT_EQ(p.nclx, (ColorCodePoints{9, 16, 9, true}));
  EXPECT_EQ(bytes_text(p.icc_profile), "profile bytes") << "an nclx and a profile are both kept";
  ASSERT_TRUE(p.pixel_info);
  EXPECT_EQ(p.pixel_info->channels, 3);
  EXPECT_EQ(p.pixel_info->bits_per_channel, 10);
  ASSERT_TRUE(p.clean_aperture);
  EXPECT_EQ(p.clean_aperture->width_n, 50u);
  EXPECT_EQ(p.rotation, 3);
  EXPECT_EQ(p.mirror, 1);
  EXPECT_EQ(bytes_text(p.auxiliary_type), "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha");
}

// Item 7 is not in the file, so it has no associations: every optional property is absent and the
// rotation reads 0.
TEST(ItemProperties, AnItemWithoutAssociationsHasNone) {
  const HeifContainer& container = container_of({optional(ispe(1, 1))});
  const ItemProperties p = item_properties(container, 7).value();
  EXPECT_FALSE(p.spatial_extent || p.clean_aperture || p.mirror || p.nclx || p.icc_profile ||
               p.av1_config);
  EXPECT_EQ(p.rotation, 0);
}

// A last nclx byte of 0x00 reads as false and 0x80 as true. An rICC profile is kept like a prof
// one. An optional colr of another type is skipped, while the same box marked essential is refused
// in the table below. An essential square pasp of 3:3 is accepted, and imir 0 is kept as a present
// 0 rather than absent.
TEST(ItemProperties, SmallForms) {
  EXPECT_EQ(properties_of({optional(colr_nclx(1, 13, 6, 0x00))})->nclx,
            (ColorCodePoints{1, 13, 6, false}));
  EXPECT_EQ(bytes_text(properties_of({optional(colr_profile("rICC", {7}))})->icc_profile), "\x07");
  EXPECT_EQ(bytes_text(properties_of({optional(auxc(""))})->auxiliary_type), "");
  EXPECT_EQ(properties_of({optional(pixi({8}))})->pixel_info->channels, 1);
  EXPECT_EQ(properties_of({optional(av1c())})->av1_config->size(), 4u);
  EXPECT_EQ(properties_of({optional(colr_profile("nclc", {1}))})->nclx, std::nullopt)
      << "another colour type is skipped";
  EXPECT_TRUE(properties_of({essential(box("pasp", join({be32(3), be32(3)})))}).has_value());
  EXPECT_EQ(properties_of({essential(imir(0))})->mirror, 0);
}

// Each row is matched on the whole error string. clap, irot and imir must each be essential and
// appear at most once, and clap may not follow irot nor irot follow imir. An ispe holds 8 bytes
// after its four-byte version word, so 7 is truncated and 9 leaves a trailing byte. A clap payload
// is exactly 32 bytes.
TEST(ItemProperties, RefusesEveryMalformedProperty) {
  const struct {
    const char* name;
    std::vector<PropertySpec> properties;
    // Further rules: pixi with two channels, a depth of 0 or 33, or unequal depths is refused. An
    // av1C under 4 bytes, or with first byte 0x80 instead of 0x81, is refused. An hvcC of 22
    // bytes, or 23 bytes starting with 2, is refused. A colr needs its four type bytes, and an
    // nclx needs exactly three 16-bit values and one range byte. An empty profile or a second
    // profile is refused.
    const char* error;
  } cases[] = {
      {"av1C twice", {optional(av1c()), optional(av1c({1}))}, kInvalidAvifAv1Configuration},
      {"av1C of 3 bytes", {optional(box("av1C", {0x81, 0, 0}))}, kInvalidAvifAv1Configuration},
      {"av1C marker", {optional(box("av1C", {0x80, 0, 0, 0}))}, kInvalidAvifAv1Configuration},
      {"hvcC twice", {optional(hvcc()), optional(hvcc(24))}, kInvalidHeifHevcConfiguration},
      {"hvcC of 22 bytes", {optional(hvcc(22))}, kInvalidHeifHevcConfiguration},
      {"hvcC version 2",
       {optional(box("hvcC", join({Bytes{2}, Bytes(22, 0)})))},
       kInvalidHeifHevcConfiguration},
      {"colr under 4 bytes", {optional(box("colr", text("ncl")))}, kTruncatedAvifMetadata},
      {"short nclx",
       {optional(box("colr", join({text("nclx"), be16(1), be16(1), be16(1)})))},
       kTruncatedAvifMetadata},
      {"nclx twice",
       {optional(colr_nclx(1, 1, 1, 0)), optional(colr_nclx(2, 2, 2, 0))},
       kDuplicateAvifNclx},
      {"nclx range 0x81", {optional(colr_nclx(1, 13, 1, 0x81))}, kInvalidAvifNclxRange},
      {"nclx trailing byte",
       {optional(box("colr", join({text("nclx"), be16(1), be16(1), be16(1), Bytes{0x80, 0}})))},
       kUnexpectedAvifMetadataBytes},
      {"empty profile", {optional(colr_profile("prof", {}))}, kInvalidAvifIccProfileSize},
      {"two profiles",
       {optional(colr_profile("prof", {1})), optional(colr_profile("rICC", {2}))},
       kInvalidAvifIccProfileSize},
      {"essential other colour type",
       {essential(colr_profile("nclc", {1}))},
       kUnsupportedEssentialAvifColorProperty},
      {"ispe version", {optional(full_box("ispe", 1, 0, Bytes(8, 0)))}, kInvalidAvifSpatialExtent},
      {"ispe twice", {optional(ispe(1, 1)), optional(ispe(2, 2))}, kInvalidAvifSpatialExtent},
      {"ispe of 11 bytes", {optional(full_box("ispe", 0, 0, Bytes(7, 0)))}, kTruncatedAvifMetadata},
      {"ispe of 13 bytes",
       {optional(full_box("ispe", 0, 0, Bytes(9, 0)))},
       kUnexpectedAvifMetadataBytes},
      {"pixi flags", {optional(full_box("pixi", 0, 1, {1, 8}))}, kInvalidAvifPixelInformation},
      {"pixi twice",
       {optional(pixi({8})), optional(pixi({8, 8, 8}))},
       kInvalidAvifPixelInformation},
      {"pixi without a count", {optional(full_box("pixi", 0, 0, {}))}, kTruncatedAvifMetadata},
      {"pixi of 2 channels", {optional(pixi({8, 8}))}, kUnsupportedAvifChannelCount},
      {"pixi without depths", {optional(full_box("pixi", 0, 0, {3}))}, kTruncatedAvifMetadata},
      {"pixi depth 0", {optional(pixi({0, 0, 0}))}, kUnsupportedAvifSamplePrecision},
      {"pixi depth 33", {optional(pixi({33}))}, kUnsupportedAvifSamplePrecision},
      {"pixi depths 8, 8, 10", {optional(pixi({8, 8, 10}))}, kMixedAvifChannelPrecision},
      {"pixi missing a depth",
       {optional(full_box("pixi", 0, 0, {3, 8, 8}))},
       kTruncatedAvifMetadata},
      {"pixi trailing byte",
       {optional(full_box("pixi", 0, 0, {1, 8, 8}))},
       kUnexpectedAvifMetadataBytes},
      {"pasp 4:3", {optional(pasp(4, 3))}, kAvifPixelAspectRatio},
      {"pasp 0:0", {optional(pasp(0, 0))}, kAvifPixelAspectRatio},
      {"pasp under 8 bytes", {optional(box("pasp", be32(1)))}, kTruncatedAvifMetadata},
      {"pasp trailing byte",
       {optional(box("pasp", join({be32(1), be32(1), Bytes{0}})))},
       kUnexpectedAvifMetadataBytes},
      {"clap not essential", {optional(clap({}))}, kInvalidAvifCleanApertureProperty},
      {"clap after irot",
       {essential(irot(1)), essential(clap({}))},
       kInvalidAvifCleanApertureProperty},
      {"clap twice",
       {essential(clap({})), essential(clap({.width_n = 2}))},
       kInvalidAvifCleanApertureProperty},
      {"clap of 31 bytes", {essential(box("clap", Bytes(31, 0)))}, kTruncatedAvifMetadata},
      {"clap of 33 bytes", {essential(box("clap", Bytes(33, 0)))}, kUnexpectedAvifMetadataBytes},
      {"irot not essential", {optional(irot(1))}, kInvalidAvifRotationProperty},
      {"irot after imir", {essential(imir(0)), essential(irot(1))}, kInvalidAvifRotationProperty},
      {"irot twice", {essential(irot(1)), essential(irot(2))}, kInvalidAvifRotationProperty},
      {"irot empty", {essential(box("irot", {}))}, kTruncatedAvifMetadata},
      {"irot 4", {essential(irot(4))}, kInvalidAvifRotation},
      {"irot trailing byte", {essential(box("irot", {1, 0}))}, kUnexpectedAvifMetadataBytes},
      {"imir not essential", {optional(imir(0))}, kInvalidAvifMirrorProperty},
      {"imir twice", {essential(imir(0)), essential(imir(1))}, kInvalidAvifMirrorProperty},
      {"imir empty", {essential(box("imir", {}))}, kTruncatedAvifMetadata},
      {"imir 2", {essential(imir(2))}, kInvalidAvifMirror},
      {"imir trailing byte", {essential(box("imir", {0, 0}))}, kUnexpectedAvifMetadataBytes},
      {"auxC under 4 bytes", {optional(box("auxC", {0, 0}))}, kTruncatedAvifMetadata},
      {"auxC version",
       {optional(full_box("auxC", 1, 0, c_string("x")))},
       kInvalidAvifAuxiliaryProperty},
      {"auxC twice", {optional(auxc("a")), optional(auxc("b"))}, kInvalidAvifAuxiliaryProperty},
      {"auxC without NUL",
       {optional(full_box("auxC", 0, 0, text("urn")))},
       kInvalidAvifAuxiliaryType},
      {"essential a1op", {essential(box("a1op", {0}))}, "Unsupported essential AVIF property a1op"},
      {"essential lsel", {essential(box("lsel", {0, 1}))}, "Unsupported essential AVIF property lsel"},
      {"essential unknown bytes",
       {essential(box("\xC3\xA9zz", {0}))},
       "Unsupported essential AVIF property \xC3\xA9zz"},
  };
  // The last row shows that the refusal of an unknown essential property copies its four type
  // bytes into the text exactly as stored, even when they are not ASCII.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(properties_of(c.properties).error(), c.error);
  }
}

TEST(PropertyCollector, TakesProfilesUpTo16MiB) {
  // A `colr` payload: the colour type, then the profile.
  Bytes payload = text("prof");
  // 4 + 16777217 bytes: the colour type followed by a profile one byte longer than 16 MiB, with
  // every profile byte set to 1.
  payload.resize(4 + 16777217, 1);
  const std::span<const std::uint8_t> colr(payload);
  PropertyCollector largest;
  // Dropping the payload's last byte leaves a profile of exactly 16777216 bytes, which is kept.
  EXPECT_TRUE(largest.add(stored_property(four_cc("colr"), colr.first(colr.size() - 1)), {}).has_value());
  EXPECT_EQ(largest.properties().icc_profile->size(), 16777216u);
  // A fresh collector is used here, so this refusal comes from the profile size and not from a
  // second profile, which the table shows gets the same error.
  EXPECT_EQ(PropertyCollector().add(stored_property(four_cc("colr"), colr), {}).error(), kInvalidAvifIccProfileSize);
}

// An auxC's type is found when the property store is read: items that share the box, and the box
// read straight as a sample entry's, get the same type or refusal.
TEST(ItemProperties, SharedAuxiliaryTypeAnswersAsTheBoxAlone) {
  struct Case {
    const char* name;
    Bytes box;
    std::string answer;
  };
  // Each answer is either the expected auxiliary type or the expected error text. "only the
  // version word" has no NUL, so it is refused like "no NUL"; "under 4 bytes" lacks even the
  // version word.
  const std::vector<Case> cases = {
      {"type and subtype", auxc("urn:a", {0, 7}), "urn:a"},
      {"empty type", auxc(""), ""},
      {"NUL last", full_box("auxC", 0, 0, join({text("urn"), {0}})), "urn"},
      {"no NUL", full_box("auxC", 0, 0, text("urn")), kInvalidAvifAuxiliaryType},
      {"only the version word", full_box("auxC", 0, 0, {}), kInvalidAvifAuxiliaryType},
      {"version 1", full_box("auxC", 1, 0, c_string("x")), kInvalidAvifAuxiliaryProperty},
      {"under 4 bytes", box("auxC", {0, 0, 0}), kTruncatedAvifMetadata},
  };
  // Folds a result into one string, so success and failure compare against the same column.
  const auto answer = [](const Result<ItemProperties>& properties) {
    return properties ? bytes_text(properties->auxiliary_type) : properties.error();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& file = keep_alive(heif_file({.items = {{.id = 1, .payload = {1}, .properties = {optional(c.box)}},
                                                        {.id = 2, .payload = {2}, .properties = {optional(c.box)}}}}));
    const HeifContainer container = parse_heif_top_level(file, kAmpleBudget, CancelFlag()).value();
    // The two items were given identical box bytes, and they share one store entry. This is
    // checked before both items and the bare box are compared.
    ASSERT_EQ(container.property_store.size(), 1u);
    EXPECT_EQ(answer(item_properties(container, 1)), c.answer);
    EXPECT_EQ(answer(item_properties(container, 2)), c.answer);
    EXPECT_EQ(answer(parse_sample_entry_properties(c.box)), c.answer);
  }
}

TEST(ItemProperties, RefusesAnIndexPastTheStore) {
  // The container is a copy, so adding an association leaves the one kept by container_of
  // untouched.
  HeifContainer container = container_of({optional(ispe(1, 1))});
  // With a one-entry store, an association with index 1 added to the first item's list is refused.
  container.associations[0].associations.push_back({1, false});
  EXPECT_EQ(item_properties(container, 1).error(), kInvalidAvifPropertyIndex);
}

// Sample-entry boxes carry no essential flag. The a1op, the nclc colr and the clli are passed
// over, while irot, clap and imir are refused outright and a second ispe is still a duplicate.
TEST(SampleEntryProperties, HaveNoEssentialFlagAndNoTransformations) {
  const Bytes boxes = join({ispe(8, 6), box("a1op", {0}), colr_profile("nclc", {1}), clli(), av1c(),
                            colr_nclx(1, 13, 1, 0x80)});
  const ItemProperties p = parse_sample_entry_properties(boxes).value();
  EXPECT_EQ(p.spatial_extent->width, 8u);
  EXPECT_EQ(p.nclx, (ColorCodePoints{1, 13, 1, true}));
  EXPECT_TRUE(p.av1_config);
  EXPECT_EQ(parse_sample_entry_properties(join({ispe(8, 6), irot(1)})).error(),
            kInvalidAvifRotationProperty);
  EXPECT_EQ(parse_sample_entry_properties(clap({})).error(), kInvalidAvifCleanApertureProperty);
  EXPECT_EQ(parse_sample_entry_properties(imir(0)).error(), kInvalidAvifMirrorProperty);
  EXPECT_EQ(parse_sample_entry_properties(join({ispe(1, 1), ispe(1, 1)})).error(),
            kInvalidAvifSpatialExtent);
  // Four bytes whose size field claims 9 are refused as truncated.
  EXPECT_EQ(parse_sample_entry_properties(Bytes{0, 0, 0, 9}).error(), kTruncatedAvifMetadata);
}

}  // namespace
}  // namespace quib::item_properties_test
