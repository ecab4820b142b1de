#include "layer-photo/photo/gainmap/gain_map_metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "layer-photo/photo/gainmap/iso21496_metadata.h"
#include "tests/support/byte_builders.h"

namespace quib::gain_map_metadata_test {
namespace {

using test::be16;
using test::be32;
using test::Bytes;
using test::concat;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

GainMapMetadata defaults() {
  return GainMapMetadata{.gain_map_min = {0, 0, 0},
                         .gain_map_max = {1, 1, 1},
                         .gamma = {1, 1, 1},
                         .base_offset = {1.0f / 64, 1.0f / 64, 1.0f / 64},
                         .alternate_offset = {1.0f / 64, 1.0f / 64, 1.0f / 64},
                         .base_hdr_headroom = 0,
                         .alternate_hdr_headroom = 1,
                         .use_base_color_space = true};
}

TEST(ValidateGainMapMetadata, AcceptsTheEdgesOfEachRange) {
  struct Case {
    std::string name;
    std::function<void(GainMapMetadata&)> edit;
    bool valid;
  };
  std::vector<Case> cases = {
      {"defaults", [](GainMapMetadata&) {}, true},
      {"max 64", [](GainMapMetadata& m) { m.gain_map_max[1] = 64; }, true},
      {"max 64.5", [](GainMapMetadata& m) { m.gain_map_max[1] = 64.5f; }, false},
      {"min -64", [](GainMapMetadata& m) { m.gain_map_min[2] = -64; }, true},
      {"min below -64", [](GainMapMetadata& m) { m.gain_map_min[2] = -64.25f; }, false},
      {"min equal to max", [](GainMapMetadata& m) { m.gain_map_min[0] = 1; }, true},
      {"min above max", [](GainMapMetadata& m) { m.gain_map_min[0] = 1.5f; }, false},
      {"infinite max", [](GainMapMetadata& m) { m.gain_map_max[0] = kInf; }, false},
      {"not-a-number min", [](GainMapMetadata& m) { m.gain_map_min[0] = kNan; }, false},
      {"subnormal gamma", [](GainMapMetadata& m) { m.gamma[1] = std::numeric_limits<float>::denorm_min(); }, true},
      {"gamma 0", [](GainMapMetadata& m) { m.gamma[1] = 0; }, false},
      {"infinite gamma", [](GainMapMetadata& m) { m.gamma[1] = kInf; }, false},
      {"negative zero offset", [](GainMapMetadata& m) { m.base_offset[2] = -0.0f; }, true},
      {"negative base offset", [](GainMapMetadata& m) { m.base_offset[2] = -0.001f; }, false},
      {"negative alternate offset", [](GainMapMetadata& m) { m.alternate_offset[0] = -1; }, false},
      {"infinite alternate offset", [](GainMapMetadata& m) { m.alternate_offset[0] = kInf; }, false},
      {"negative base headroom", [](GainMapMetadata& m) { m.base_hdr_headroom = -0.5f; }, false},
      {"alternate headroom 64", [](GainMapMetadata& m) { m.alternate_hdr_headroom = 64; }, true},
      {"alternate headroom above 64", [](GainMapMetadata& m) { m.alternate_hdr_headroom = 64.5f; }, false},
      {"equal headrooms", [](GainMapMetadata& m) { m.base_hdr_headroom = 1; }, false},
      {"not-a-number headroom", [](GainMapMetadata& m) { m.alternate_hdr_headroom = kNan; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GainMapMetadata metadata = defaults();
    c.edit(metadata);
    Result<GainMapMetadata> validated = validate_gainmap_metadata(metadata);
    if (c.valid) {
      EXPECT_TRUE(validated.has_value());
    } else {
      EXPECT_EQ(validated.error(), kInvalidGainMapMetadata);
    }
  }
}

// An ISO 21496-1 record: versions, flags, the optional common denominator, then fractions.
Bytes iso_record(std::uint16_t minimum_version, std::uint16_t writer_version, std::uint8_t flags,
                 std::initializer_list<Bytes> rest) {
  Bytes out = concat({be16(minimum_version), be16(writer_version), {flags}});
  for (const Bytes& part : rest) out = concat({out, part});
  return out;
}

Bytes fraction(std::int64_t numerator, std::uint32_t denominator) {
  return concat({be32(static_cast<std::uint32_t>(numerator)), be32(denominator)});
}

// Headrooms 0 and 2, then one channel: min -1/2, max 3, gamma 1, offsets 1/64 and 1/32.
Bytes one_channel() {
  return concat({fraction(0, 1), fraction(2, 1), fraction(-1, 2), fraction(3, 1), fraction(1, 1), fraction(1, 64),
                 fraction(1, 32)});
}

TEST(ParseIso21496Metadata, ReadsOneChannelIntoAllThree) {
  Result<std::optional<GainMapMetadata>> parsed = parse_iso21496_metadata(iso_record(0, 0, 0x40, {one_channel()}), false);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_TRUE(parsed->has_value());
  const GainMapMetadata& m = **parsed;
  for (std::size_t c = 0; c < 3; ++c) {
    EXPECT_EQ(m.gain_map_min[c], -0.5f);
    EXPECT_EQ(m.gain_map_max[c], 3.0f);
    EXPECT_EQ(m.gamma[c], 1.0f);
    EXPECT_EQ(m.base_offset[c], 1.0f / 64);
    EXPECT_EQ(m.alternate_offset[c], 1.0f / 32);
  }
  EXPECT_EQ(m.base_hdr_headroom, 0.0f);
  EXPECT_EQ(m.alternate_hdr_headroom, 2.0f);
  EXPECT_TRUE(m.use_base_color_space);
}

TEST(ParseIso21496Metadata, ReadsThreeChannelsWithACommonDenominator) {
  auto n = [](std::int32_t numerator) { return be32(static_cast<std::uint32_t>(numerator)); };
  Bytes record = iso_record(0, 0, 0x88, {be32(8), n(0), n(16), n(-4), n(8), n(8), n(1), n(2), n(0), n(12), n(8),
                                         n(1), n(1), n(1), n(20), n(12), n(0), n(1)});
  Result<std::optional<GainMapMetadata>> parsed = parse_iso21496_metadata(record, true);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  const GainMapMetadata& m = parsed->value();
  EXPECT_EQ(m.gain_map_min, (std::array<float, 3>{-0.5f, 0.0f, 0.125f}));
  EXPECT_EQ(m.gain_map_max, (std::array<float, 3>{1.0f, 1.5f, 2.5f}));
  EXPECT_EQ(m.gamma, (std::array<float, 3>{1.0f, 1.0f, 1.5f}));
  EXPECT_EQ(m.base_offset, (std::array<float, 3>{0.125f, 0.125f, 0.0f}));
  EXPECT_EQ(m.alternate_offset, (std::array<float, 3>{0.25f, 0.125f, 0.125f}));
  EXPECT_EQ(m.alternate_hdr_headroom, 2.0f);
  EXPECT_FALSE(m.use_base_color_space);
  // The tone-map item of HEIF and AVIF allows no common denominator.
  EXPECT_EQ(parse_iso21496_metadata(record, false).error(), kInvalidGainMapMetadata);
}

TEST(ParseIso21496Metadata, RoundsTheQuotientOfTheExactNumbersOnce) {
  // 2^31 - 1 over 2^31 - 2 is a little above 1 in double precision, and 1 as a float.
  Bytes record = iso_record(0, 0, 0, {fraction(0, 1), fraction(2147483647, 2147483646), fraction(0, 1),
                                      fraction(1, 1), fraction(1, 1), fraction(0, 1), fraction(0, 1)});
  Result<std::optional<GainMapMetadata>> parsed = parse_iso21496_metadata(record, false);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->value().alternate_hdr_headroom, 1.0f);
  // An unsigned headroom numerator above 2^31 stays positive.
  record = iso_record(0, 0, 0, {fraction(0, 1), fraction(3221225472u, 0xC0000000u), fraction(0, 1), fraction(1, 1),
                                fraction(1, 1), fraction(0, 1), fraction(0, 1)});
  EXPECT_EQ(parse_iso21496_metadata(record, false).value()->alternate_hdr_headroom, 1.0f);
}

TEST(ParseIso21496Metadata, RefusesMalformedRecords) {
  struct Case {
    std::string name;
    Bytes record;
    std::string text;
  };
  Bytes valid = iso_record(0, 0, 0, {one_channel()});
  Bytes cut = valid;
  cut.pop_back();
  std::vector<Case> cases = {
      {"one byte", {0}, kInvalidGainMapMetadata},
      {"versions only", {0, 0, 0, 0}, kInvalidGainMapMetadata},
      {"hdr base", iso_record(0, 0, 0x04, {one_channel()}), kHdrBaseGainMap},
      {"hdr base before reserved flags", iso_record(0, 0, 0x05, {one_channel()}), kHdrBaseGainMap},
      {"reserved flag 0", iso_record(0, 0, 0x01, {one_channel()}), kInvalidGainMapMetadata},
      {"reserved flag 5", iso_record(0, 0, 0x20, {one_channel()}), kInvalidGainMapMetadata},
      {"a missing byte", cut, kInvalidGainMapMetadata},
      {"a zero denominator",
       iso_record(0, 0, 0, {fraction(0, 0), fraction(2, 1), fraction(0, 1), fraction(3, 1), fraction(1, 1),
                            fraction(0, 1), fraction(0, 1)}),
       kInvalidGainMapMetadata},
      {"a zero common denominator", iso_record(0, 0, 0x08, {be32(0), Bytes(28)}), kInvalidGainMapMetadata},
      {"writer version 0 with a byte more", concat({valid, {0}}), kInvalidGainMapMetadata},
      {"a value out of range",
       iso_record(0, 0, 0, {fraction(0, 1), fraction(2, 1), fraction(0, 1), fraction(129, 2), fraction(1, 1),
                            fraction(0, 1), fraction(0, 1)}),
       kInvalidGainMapMetadata},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::optional<GainMapMetadata>> parsed = parse_iso21496_metadata(c.record, true);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.text);
  }
}

TEST(ParseIso21496Metadata, ReportsAnUnsupportedVersionAndIgnoresWhatNewerWritersAdd) {
  Result<std::optional<GainMapMetadata>> newer = parse_iso21496_metadata(iso_record(1, 0, 0xFF, {}), true);
  ASSERT_TRUE(newer.has_value());
  EXPECT_FALSE(newer->has_value());
  Result<std::optional<GainMapMetadata>> extended =
      parse_iso21496_metadata(iso_record(0, 1, 0, {one_channel(), {1, 2, 3}}), true);
  ASSERT_TRUE(extended.has_value()) << extended.error();
  EXPECT_TRUE(extended->has_value());
}

}  // namespace
}  // namespace quib::gain_map_metadata_test
