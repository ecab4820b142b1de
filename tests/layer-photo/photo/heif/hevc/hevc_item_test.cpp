/*
 * Tests the HEIF HEVC item decoder and its parts: hvcC parsing, reading length-prefixed units,
 * unit header checks, measuring and assembling the stream, and the budget and cancel checks. Items
 * are built from fixture streams. item_of pairs an hvcC and a payload with an ispe, and decode
 * copies the properties, attaches the record unless it is empty, and decodes with a fresh
 * parameter-set cache. Each refused case edits one part of a good item and expects the exact error
 * text the decoder gives first.
 */
#include "layer-photo/photo/heif/hevc/hevc_item.h"

#include <gtest/gtest.h>

#include <functional>

#include "hevc_decoder/picture/push_nal.h"
#include "layer-photo/photo/heif/hevc/hevc_item_units.h"
#include "layer-photo/photo/heif/hevc/hevc_still.h"
#include "layer-photo/photo/heif/hevc/hvcc_config.h"
#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/import_limits.h"
#include "tests/layer-photo/photo/heif/hevc/hevc_item_streams.h"
#include "tests/support/case_row.h"

namespace quib::hevc_item_test {
namespace {

using test::Bytes;
using test::HevcItemStream;

// 1u << 28 is 268,435,456 bytes; the budget tests pass their own budgets instead.
constexpr std::uint64_t kAmpleBudget = 1u << 28;
// 130 × 66, 8 bits, a slice of under 255 bytes.
constexpr char kSmall[] = "filters_qp51_chroma_12";

struct Item {
  HevcItemStream stream;
  ItemProperties properties;
};

// The default 130 × 66 matches kSmall. Other fixtures pass their own size, as the code-point test
// does with 72 × 40, since a size unlike the SPS is refused.
Item item_of(HevcItemStream stream, std::uint32_t width = 130, std::uint32_t height = 66) {
  Item item{std::move(stream), {}};
  item.properties.spatial_extent = SpatialExtent{width, height};
  return item;
}

Item fixture_item(const std::string& name, std::uint8_t length_size = 4) {
  return item_of(test::hevc_item_stream(test::hevc_fixture(name), length_size));
}

// Works on a copy, so the Item is unchanged. An empty hvcc leaves hevc_config unset, which is how
// the "no hvcC" case removes the record. Each call has its own cache, so nothing carries over
// between calls.
Result<YuvImage> decode(const Item& item, std::uint64_t budget = kAmpleBudget, bool alpha = false,
                        const std::optional<ColorCodePoints>& code_points = std::nullopt) {
  ItemProperties properties = item.properties;
  if (!item.stream.hvcc.empty()) properties.hevc_config = item.stream.hvcc;
  HevcParameterSetCache parameter_sets;
  return decode_hevc_item(item.stream.payload, properties, code_points, alpha, budget, CancelFlag(), parameter_sets);
}

// Y, Cb, Cr and alpha of every pixel.
std::vector<std::uint16_t> pixels(const YuvImage& image) {
  std::vector<std::uint16_t> samples;
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (const YuvPixel& pixel : image.row(y)) samples.insert(samples.end(), {pixel.y, pixel.cb, pixel.cr, pixel.alpha});
  return samples;
}

// The units of a fixture split into parameter sets and the rest.
struct Units {
  std::vector<Bytes> parameter_sets;
  std::vector<Bytes> others;
};

// The same split hevc_item_stream makes, kept as separate units so a test can edit one before
// packing.
Units fixture_units(const std::string& name) {
  Units units;
  for (Bytes& unit : test::annexb_units(test::hevc_fixture(name)))
    (test::is_parameter_set_unit(unit) ? units.parameter_sets : units.others).push_back(unit);
  return units;
}

// A payload unit of the small fixture with `change` applied.
Item changed_item(const std::function<void(Units&)>& change, std::uint8_t length_size = 4) {
  // Because the record and payload are rebuilt after the change, edits to parameter sets reach the
  // hvcC and edits to other units reach the payload.
  Units units = fixture_units(kSmall);
  change(units);
  return item_of({test::hvcc_record(length_size, units.parameter_sets), test::length_prefixed(length_size, units.others)});
}

TEST(HevcItem, DecodesToTheDecodersPlanesAtEveryLengthSize) {
  struct Case {
    std::string fixture;
    std::uint8_t length_size;
  };
  // kSmall's slice is under 255 bytes, so one-byte lengths can hold it. The other fixtures cover
  // 10 and 12 bits and several slices.
  const std::vector<Case> cases = {{kSmall, 1}, {kSmall, 2}, {kSmall, 4}, {"filters_main10_sao", 2},
                                   {"filters_main12_sao", 4}, {"filtered_slices3", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture + " with " + std::to_string(c.length_size) + "-byte lengths");
    const Result<YuvImage> image = decode(fixture_item(c.fixture, c.length_size));
    ASSERT_TRUE(image.has_value()) << image.error();
    const YuvImage expected = test::decoded_fixture_image(test::hevc_fixture(c.fixture));
    EXPECT_EQ(image->bit_depth, expected.bit_depth);
    EXPECT_EQ(image->chroma_layout, ChromaLayout::Yuv420);
    EXPECT_FALSE(image->premultiplied);
    EXPECT_EQ(image->chroma_sample_position, ChromaSamplePosition::Left);
    EXPECT_TRUE(pixels(*image) == pixels(expected)) << "samples differ";
  }
}

// Items decoded in turn through one cache, their records each prepared once, give what each
// gives alone.
TEST(HevcItem, DecodesItemsSharingTheirRecordsAsItemsAlone) {
  const std::vector<Item> items = {fixture_item(kSmall), fixture_item("filters_main10_sao", 2)};
  std::vector<ItemProperties> properties;
  for (const Item& item : items) {
    properties.push_back(item.properties);
    properties.back().hevc_config = item.stream.hvcc;
  }
  HevcParameterSetCache parameter_sets;
  // Each record comes back after the other item's has been used, so reusing the cache must give
  // what a fresh cache in decode gives.
  for (const std::size_t index : {0, 1, 0, 1}) {
    SCOPED_TRACE(index);
    const Result<YuvImage> image = decode_hevc_item(items[index].stream.payload, properties[index], std::nullopt,
                                                    false, kAmpleBudget, CancelFlag(), parameter_sets);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_TRUE(pixels(*image) == pixels(decode(items[index]).value())) << "samples differ";
  }
}

TEST(HevcItem, AlphaImagesKeepTheirChromaUnderTheMonochromeLayout) {
  const Result<YuvImage> image = decode(fixture_item(kSmall), kAmpleBudget, true);
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->chroma_layout, ChromaLayout::Monochrome);
  // Under the monochrome layout, Cb and Cr still hold the decoder's samples, equal to the colour
  // decode.
  EXPECT_TRUE(pixels(*image) == pixels(test::decoded_fixture_image(test::hevc_fixture(kSmall))));
}

TEST(HevcItem, TakesTheCallersTheStreamsOrTheDefaultCodePoints) {
  struct Case {
    std::string fixture;
    std::optional<ColorCodePoints> given;
    ColorCodePoints expected;
  };
  const ColorCodePoints nclx{.colour_primaries = 9, .transfer_characteristics = 13, .matrix_coefficients = 9,
                             .full_range_flag = true};
  // Without given code points, kSmall's row shows the default and the VUI fixtures show their own
  // values. Given code points replace the stream's, as the last row shows.
  const std::vector<Case> cases = {
      {kSmall, std::nullopt, {2, 2, 1, false}},
      {"item_vui_full_range", std::nullopt, {2, 2, 2, true}},
      {"item_vui_bt709", std::nullopt, {1, 1, 1, false}},
      {"item_vui_bt709", nclx, nclx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const Item item = c.fixture == kSmall ? fixture_item(kSmall) : item_of(test::hevc_item_stream(test::hevc_fixture(c.fixture)), 72, 40);
    const Result<YuvImage> image = decode(item, kAmpleBudget, false, c.given);
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->code_points, c.expected);
  }
}

TEST(HevcItem, ChecksPixelInfoAgainstTheSamples) {
  struct Case {
    PixelInfo pixi;
    bool alpha;
    std::string error;  // empty: decodes
  };
  // kSmall is 8-bit: colour items accept 3 or 4 channels and alpha items 1 or 3, and a bit depth
  // of 10 disagrees with the samples.
  const std::vector<Case> cases = {
      {{3, 8}, false, ""},
      {{3, 8}, true, ""},
      {{4, 8}, false, ""},
      {{4, 8}, true, kHeifChannelsDisagree},
      {{1, 8}, true, ""},
      {{1, 8}, false, kHeifChannelsDisagree},
      {{2, 8}, false, kHeifChannelsDisagree},
      {{3, 10}, false, kHevcSamplesDisagree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Item item = fixture_item(kSmall);
    item.properties.pixel_info = c.pixi;
    const Result<YuvImage> image = decode(item, kAmpleBudget, c.alpha);
    EXPECT_EQ(image ? "" : image.error(), c.error);
  }
}

// Items that fail, each at its first fault in the decoder's order.
TEST(HevcItem, RefusesFaultyItemsWithTheirTexts) {
  // Each builder starts from the good kSmall item and applies one edit.
  const auto with_properties = [](const std::function<void(ItemProperties&)>& change) {
    Item item = fixture_item(kSmall);
    change(item.properties);
    return item;
  };
  const auto with_stream = [](const std::function<void(HevcItemStream&)>& change) {
    Item item = fixture_item(kSmall);
    change(item.stream);
    return item;
  };
  struct Case {
    std::string name;
    Item item;
    std::string error;
  };
  // Record byte 21 is 0xFC plus the length size minus one, so 0xFE asks for 3-byte lengths. Byte
  // 28 is the first byte of the first parameter set, after 21 header bytes, the length byte, the
  // array count, the type and two count and two length bytes; 0x80 there is the forbidden bit. In
  // a unit's second byte, masking with 0xF8 sets the temporal id plus one to 0, and 0x08 sets the
  // lowest layer-id bit.
  const std::vector<Case> cases = {
      {"no ispe", with_properties([](ItemProperties& p) { p.spatial_extent.reset(); }), kMissingHeifSpatialExtent},
      {"empty side", with_properties([](ItemProperties& p) { p.spatial_extent->width = 0; }), kDimensionLimitExceeded},
      {"side over 32768", with_properties([](ItemProperties& p) { p.spatial_extent->height = 32769; }),
       kDimensionLimitExceeded},
      {"av1C", with_properties([](ItemProperties& p) { p.av1_config = std::span<const std::uint8_t>(); }),
       kHeifItemHasAv1Config},
      {"no hvcC", with_stream([](HevcItemStream& s) { s.hvcc.clear(); }), kMissingHeifHevcConfig},
      {"hvcC version", with_stream([](HevcItemStream& s) { s.hvcc[0] = 2; }), kUnsupportedHvccVersion},
      {"3-byte lengths", with_stream([](HevcItemStream& s) { s.hvcc[21] = 0xFE; }), kUnsupportedHevcNalLengthSize},
      {"parameter set with forbidden bit", with_stream([](HevcItemStream& s) { s.hvcc[28] |= 0x80; }),
       kInvalidHeifHevcNalHeader},
      {"parameter set cut", with_stream([](HevcItemStream& s) { s.hvcc.pop_back(); }), kTruncatedAvifMetadata},
      {"payload unit cut", with_stream([](HevcItemStream& s) { s.payload.pop_back(); }), kTruncatedAvifMetadata},
      {"empty unit", changed_item([](Units& u) { u.others.insert(u.others.begin(), Bytes{}); }),
       kInvalidHeifHevcNalHeader},
      {"temporal id 0", changed_item([](Units& u) { u.others[0][1] &= 0xF8; }), kInvalidHeifHevcNalHeader},
      {"layer 1", changed_item([](Units& u) { u.others[0][1] |= 0x08; }), kMultiLayerHevcUnsupported},
      {"start code inside", changed_item([](Units& u) { u.others[0].insert(u.others[0].end(), {0, 0, 1}); }),
       kStartCodeInsideHevcNal},
      {"parameter sets only", changed_item([](Units& u) { u.others.clear(); }), kIncompleteHevcStillPicture},
      {"two pictures", changed_item([](Units& u) { u.others.push_back(u.others.front()); }), kMultipleHevcPictures},
      {"a parameter set after the picture", changed_item([](Units& u) { u.others.push_back(u.parameter_sets.back()); }),
       "decoded"},
      {"size unlike the SPS", with_properties([](ItemProperties& p) { p.spatial_extent->width = 128; }),
       "invalid syntax: HEVC dimensions disagree with the container"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<YuvImage> image = decode(c.item);
    // "decoded" stands for success, so a case either decodes or gives exactly its text.
    EXPECT_EQ(image ? "decoded" : image.error(), c.error);
  }
}

// The flag is set before the call, so the item decode stops at entry. run_hevc_decoder on the raw
// fixture gives its own cancel text for the same flag.
TEST(HevcItem, CancelsAtEntryAndInsideTheDecoder) {
  const Item item = fixture_item(kSmall);
  CancelFlag cancel;
  cancel.set();
  ItemProperties properties = item.properties;
  properties.hevc_config = item.stream.hvcc;
  HevcParameterSetCache parameter_sets;
  EXPECT_EQ(
      decode_hevc_item(item.stream.payload, properties, std::nullopt, false, kAmpleBudget, cancel, parameter_sets)
          .error(),
      kImageOperationCancelled);
  hevc::DecoderConfig config;
  config.memory_budget = kAmpleBudget;
  EXPECT_EQ(run_hevc_decoder(test::hevc_fixture(kSmall), config, cancel).error(), kHevcDecodeCancelled);
}

// The estimate's example: a 4032 × 3024 item, parameter sets of 24, 40 and 8 bytes in an hvcC of
// 120 bytes, one slice unit of 1,000,000 bytes.
TEST(HevcItem, EstimatesTheItemBeforeDecoding) {
  // Slice header 0x26 0x01 is unit type 19, layer 0, temporal id plus one 1; the parameter sets
  // are fill bytes.
  const Bytes vps(24, 0x40), sps(40, 0x42), pps(8, 0x44);
  Bytes slice(1'000'000, 0xAA);
  slice[0] = 0x26;
  slice[1] = 0x01;
  const HvcConfig config{.nal_length_size = 4, .parameter_sets = {vps, sps, pps}};
  const Bytes payload = test::length_prefixed(4, {slice});
  const HevcStreamSize size = measure_hevc_item(config, payload, CancelFlag()).value();
  // Four units, each with 4 bytes added: 28 + 44 + 12 + 1,000,004 = 1,000,088.
  EXPECT_EQ(size.units, 4u);
  EXPECT_EQ(size.bytes, 1'000'088u);
  EXPECT_EQ(hevc_item_estimate(120, {4032, 3024}, size), 104'591'880u);
  // The assembled stream is the slice behind a four-byte start code, 1,000,000 + 4 bytes, with the
  // parameter sets not in it.
  const Bytes stream = assemble_hevc_payload(config, payload, size, CancelFlag()).value();
  EXPECT_EQ(stream.size(), 1'000'004u);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 7), (Bytes{0, 0, 0, 1, 0x26, 0x01, 0xAA}));
}

// The budget covers the hvcC allowance, then the estimate, and what is left goes to the
// decoder, whose picture needs 64 bytes a padded sample and its fixed part.
TEST(HevcItem, GivesTheDecoderWhatTheEstimateLeaves) {
  const Item item = fixture_item(kSmall);
  const Units units = fixture_units(kSmall);
  std::uint64_t stream = 0;
  // Each unit counts with 4 added bytes, as in the estimate test.
  for (const Bytes& unit : units.parameter_sets) stream += unit.size() + 4;
  for (const Bytes& unit : units.others) stream += unit.size() + 4;
  const std::uint64_t units_count = units.parameter_sets.size() + units.others.size();
  const std::uint64_t estimate = hevc_item_estimate(item.stream.hvcc.size(), {130, 66}, {units_count, stream});
  // 130 × 66 padded to 192 × 128, at 64 bytes a sample, plus the decoder's fixed bytes.
  const std::uint64_t picture = hevc::kDecoderBaseBytes + 192 * 128 * 64;
  struct Case {
    std::uint64_t budget;
    std::string error;
  };
  // The first three budgets fall one byte short: of the hvcC allowance (so it exceeds hvcc size +
  // 1535), of the estimate, and of the estimate plus the picture. The last is exactly enough.
  const std::vector<Case> cases = {
      {item.stream.hvcc.size() + 1535, kHevcConfigOverBudget},
      {estimate - 1, kHevcOverBudget},
      {estimate + picture - 1, "invalid syntax: HEVC picture exceeds the codec memory budget"},
      {estimate + picture, "decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    const Result<YuvImage> image = decode(item, c.budget);
    EXPECT_EQ(image ? "decoded" : image.error(), c.error);
  }
}

// At most 65,536 units in all, parameter sets included.
TEST(HevcItem, CountsEveryUnitOfTheStream) {
  const Units units = fixture_units(kSmall);
  // A three-byte access unit delimiter, type 35, which adds no picture.
  const Bytes delimiter = {0x46, 0x01, 0x50};
  // With kSmall's parameter sets, 65,533 delimiters reach the limit exactly and then fail for
  // having no picture; one more delimiter goes over the limit.
  for (const std::size_t payload_units : {std::size_t{65'533}, std::size_t{65'534}}) {
    SCOPED_TRACE(payload_units);
    // One-byte lengths keep each delimiter at 4 payload bytes.
    const Item item = item_of({test::hvcc_record(1, units.parameter_sets),
                               test::length_prefixed(1, std::vector<Bytes>(payload_units, delimiter))});
    const Result<YuvImage> image = decode(item);
    EXPECT_EQ(image.error(), payload_units == 65'533 ? kIncompleteHevcStillPicture : kTooManyHevcItemUnits);
  }
}

TEST(ParseHvcc, ReadsTheLengthSizeAndTheParameterSetsInOrder) {
  const std::vector<Bytes> sets = {{0x40, 0x01, 7}, {0x42, 0x01, 8, 9}, {0x44, 0x01}};
  for (const std::uint8_t length_size : {1, 2, 4}) {
    const Bytes record = test::hvcc_record(length_size, sets);
    const HvcConfig config = parse_hvcc(record).value();
    EXPECT_EQ(config.nal_length_size, length_size);
    ASSERT_EQ(config.parameter_sets.size(), sets.size());
    for (std::size_t i = 0; i < sets.size(); ++i)
      EXPECT_EQ(Bytes(config.parameter_sets[i].begin(), config.parameter_sets[i].end()), sets[i]);
  }
}

TEST(ParseHvcc, RefusesFaultyRecords) {
  // 31 bytes: 21 header bytes, the length byte (21), the array count (22), the type (23), the unit
  // count (24–25), the unit length (26–27) and the unit (28–30). Each resize below cuts the record
  // inside one of these fields.
  const Bytes good = test::hvcc_record(4, {{0x40, 0x01, 7}});
  const auto changed = [&](const std::function<void(Bytes&)>& change) {
    Bytes record = good;
    change(record);
    return record;
  };
  struct Case {
    std::string name;
    Bytes record;
    std::string error;
  };
  // 1,048,577 is one byte over 1 MiB. 65 parameter sets are refused, while 64 still parse, as
  // checked after the loop.
  const std::vector<Case> cases = {
      {"over 1 MiB", changed([](Bytes& r) { r.resize(1'048'577); }), kHvccOverParameterSetBudget},
      {"empty", {}, kTruncatedAvifMetadata},
      {"version 0", changed([](Bytes& r) { r[0] = 0; }), kUnsupportedHvccVersion},
      {"21 bytes", changed([](Bytes& r) { r.resize(21); }), kTruncatedAvifMetadata},
      {"no array count", changed([](Bytes& r) { r.resize(22); }), kTruncatedAvifMetadata},
      {"unit count cut", changed([](Bytes& r) { r.resize(25); }), kTruncatedAvifMetadata},
      {"unit length cut", changed([](Bytes& r) { r.resize(27); }), kTruncatedAvifMetadata},
      {"unit beyond the record", changed([](Bytes& r) { r.pop_back(); }), kTruncatedAvifMetadata},
      {"65 units", test::hvcc_record(4, std::vector<Bytes>(65, Bytes{0x40, 0x01})), kTooManyHevcParameterSets},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<HvcConfig> config = parse_hvcc(c.record);
    EXPECT_EQ(config ? "parsed" : config.error(), c.error);
  }
  EXPECT_TRUE(parse_hvcc(test::hvcc_record(4, std::vector<Bytes>(64, Bytes{0x40, 0x01}))).has_value());
}

TEST(LengthPrefixedNal, ReadsWholeUnitsOnly) {
  struct Case {
    Bytes payload;
    std::uint8_t length_size;
    std::string result;  // the unit's length, or the error
  };
  // A zero length gives an empty unit here, since refusing empty units is left to the header
  // check. A length running past the payload fails, and so does a length size of 3.
  const std::vector<Case> cases = {
      {{2, 0x40, 0x01, 9}, 1, "2"},
      {{0, 3, 0x40, 0x01, 9}, 2, "3"},
      {{0, 0, 0, 0}, 4, "0"},
      {{0, 0, 0}, 4, kTruncatedAvifMetadata},
      {{3, 0x40, 0x01}, 1, kTruncatedAvifMetadata},
      {{0, 0, 2, 0x40, 0x01}, 3, kUnsupportedHevcNalLengthSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    ByteReader reader = metadata_reader(c.payload);
    const auto unit = next_length_prefixed_nal(reader, c.length_size);
    EXPECT_EQ(unit ? std::to_string(unit->size()) : unit.error(), c.result);
  }
}

TEST(CheckHevcNalUnit, RefusesWhatAnAnnexBStreamCannotCarry) {
  struct Case {
    Bytes unit;
    std::string error;  // empty: accepted
  };
  // 0xC0 sets the forbidden bit, a second byte of 0x00 gives temporal id plus one 0, 0x09 gives
  // layer id 1, and 0x41 sets the layer id's top bit in the first byte. 00 00 03 01 is an escaped
  // sequence and 00 01 00 01 holds no 00 00 01, so both pass.
  const std::vector<Case> cases = {
      {{0x40, 0x01}, ""},
      {{0x40}, kInvalidHeifHevcNalHeader},
      {{0xC0, 0x01}, kInvalidHeifHevcNalHeader},
      {{0x40, 0x00}, kInvalidHeifHevcNalHeader},
      {{0x40, 0x09}, kMultiLayerHevcUnsupported},
      {{0x41, 0x01}, kMultiLayerHevcUnsupported},
      {{0x40, 0x01, 0, 0, 1}, kStartCodeInsideHevcNal},
      {{0x40, 0x01, 5, 0, 0, 1, 7}, kStartCodeInsideHevcNal},
      {{0x40, 0x01, 0, 0, 3, 1}, ""},
      {{0x40, 0x01, 0, 1, 0, 1, 1}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const Status checked = check_hevc_nal_unit(c.unit);
    EXPECT_EQ(checked ? "" : checked.error(), c.error);
  }
}

}  // namespace
}  // namespace quib::hevc_item_test
