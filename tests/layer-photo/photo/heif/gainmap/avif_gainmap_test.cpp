/*
 * Runs AVIF gain-map import end to end. Files are built with a `tmap` item whose `dimg` reference
 * names a base AV1 item first and a gain-map item second; they are imported through `import_heif`
 * and checked for errors or half-float pixels. The expected pixels come from converting the base
 * fixture to linear light and scaling it by the gain. One file shape holds two tone maps with
 * gains 0 and 1, so the one selected through `altr` groups shows in the output. The same shape is
 * also checked by calling `parse_alternative_groups` directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "layer-photo/photo/heif/heif_io.h"
#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/gainmap/avif_gainmap.h"
#include "layer-photo/photo/heif/gainmap/tone_map_selection.h"
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-core/color/hdr_samples.h"
#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"
#include "tests/layer-photo/photo/heif/heif_builder.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/photo_inspection.h"

namespace quib::avif_gainmap_test {
namespace {

namespace heif = test::heif;
using Bytes = std::vector<std::uint8_t>;

// Limits far above what these 33 × 25 images need, so no test fails on a limit.
constexpr ImportLimits kAmple{.decoded_budget = 1 << 28, .codec_budget = 1 << 28, .max_dimension = 65536};
const std::string kBase = "bt470bg_444_8_limited";  // 33 × 25
const std::string kGain = "mono_400_8_full";        // 33 × 25

// The cancel flag is never set.
Result<PhotoImport> import_bytes(const Bytes& file) {
  const CancelFlag cancel;
  return import_heif({.input = BufferedReader(std::make_unique<MemoryFile>(file)),
                      .arguments = {},
                      .limits = kAmple,
                      .cancel = cancel});
}

// A signed numerator is written as its two's-complement bits, so −1 becomes FF FF FF FF, followed
// by the 32-bit denominator.
Bytes fraction(std::int32_t numerator, std::uint32_t denominator) {
  return heif::join({heif::be32(static_cast<std::uint32_t>(numerator)), heif::be32(denominator)});
}

// A tone-map payload: the version byte, then ISO 21496-1 metadata of one channel with
// log2 gains from `gain_min` to `gain_max`, gamma 1, no offsets, headrooms 0 and 1, applied in
// the base colour space.
Bytes tone_map_payload(std::int32_t gain_min, std::int32_t gain_max, std::uint8_t version = 0,
                       std::uint8_t flags = 0x40) {
  // The version byte and flags byte are parameters so tests can produce refused forms; every
  // fraction field takes 8 bytes.
  return heif::join({{version}, heif::be16(0), heif::be16(0), {flags}, fraction(0, 1), fraction(1, 1),
                     fraction(gain_min, 1), fraction(gain_max, 1), fraction(1, 1), fraction(0, 1), fraction(0, 1)});
}

heif::ItemSpec av1_item(std::uint32_t id, const std::string& fixture, std::vector<heif::PropertySpec> more = {},
                        bool hidden = true) {
  // `ispe` is not essential and `av1C` is; the `av1C` holds four fixed bytes and no configuration
  // OBUs.
  std::vector<heif::PropertySpec> properties = {{heif::ispe(33, 25)}, {heif::box("av1C", {0x81, 0, 0x0C, 0}), true}};
  properties.insert(properties.end(), more.begin(), more.end());
  return {.id = id, .payload = test::avif_fixture(fixture + ".obu"), .hidden = hidden, .properties = properties};
}

heif::ItemSpec tone_map_item(std::uint32_t id, const Bytes& payload, std::vector<heif::PropertySpec> more = {}) {
  std::vector<heif::PropertySpec> properties = {{heif::ispe(33, 25)}};
  properties.insert(properties.end(), more.begin(), more.end());
  // Not hidden by default, unlike `av1_item`, so a tone map can be the visible image.
  return {.id = id, .type = "tmap", .payload = payload, .properties = properties};
}

// A primary tone map (item 1) over the base (2) and the gain map (3).
Bytes primary_tone_map_file(const Bytes& payload, std::vector<heif::PropertySpec> tone_map_properties = {},
                            std::vector<heif::ReferenceSpec> more_references = {}, std::vector<heif::ItemSpec> more_items = {}) {
  std::vector<heif::ItemSpec> items = {tone_map_item(1, payload, tone_map_properties), av1_item(2, kBase),
                                       av1_item(3, kGain)};
  items.insert(items.end(), more_items.begin(), more_items.end());
  // The base comes first and the gain map second among the derivation's inputs.
  std::vector<heif::ReferenceSpec> references = {{"dimg", 1, {2, 3}}};
  references.insert(references.end(), more_references.begin(), more_references.end());
  return heif::heif_file({.items = items, .references = references});
}

// The primary base (1) with two tone maps (2 and 4) over it and a gain map (3), and `groups`
// of `altr`.
Bytes alternative_tone_map_file(const std::vector<std::vector<std::uint32_t>>& groups) {
  std::vector<Bytes> altr;
  for (const auto& group : groups) {
    // Each group is written as id 7, then its member count, then the ids in the order given, which
    // is the order of preference.
    Bytes payload = heif::join({heif::be32(7), heif::be32(static_cast<std::uint32_t>(group.size()))});
    for (const std::uint32_t id : group) payload = heif::join({payload, heif::be32(id)});
    altr.push_back(heif::full_box("altr", 0, 0, payload));
  }
  // Tone map 2 has gain 0 (factor 1) and tone map 4 has gain 1 (factor 2), so the output shows
  // which one was applied.
  std::vector<heif::ItemSpec> items = {av1_item(1, kBase, {}, false), tone_map_item(2, tone_map_payload(0, 0)),
                                       av1_item(3, kGain), tone_map_item(4, tone_map_payload(1, 1))};
  // `tone_map_item` leaves items visible, so both tone maps are hidden here and only the base
  // stays visible.
  items[1].hidden = true;
  items[3].hidden = true;
  return heif::heif_file({.items = items,
                          .references = {{"dimg", 2, {1, 3}}, {"dimg", 4, {1, 3}}},
                          .more_meta_children = {heif::box("grpl", heif::join(altr))}});
}

// Piecewise sRGB decoding: a linear segment up to 0.04045, a 2.4 power curve above it.
double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// The base's linear light times `factor`, as half floats, alpha 1.
Bytes expected_halves(double factor) {
  const std::vector<test::ConversionFixture> fixtures = test::conversion_fixtures();
  // Finds the fixture by projecting on its name.
  const YuvImage base = test::planes_image(*std::ranges::find(fixtures, kBase, &test::ConversionFixture::name));
  const YuvConversion conversion = yuv_matrix_coefficients({1, 13, 5, false}, base.chroma_layout).value();
  Bytes bytes;
  for (std::uint32_t y = 0; y < base.height; ++y) {
    for (std::uint32_t x = 0; x < base.width; ++x) {
      // Samples are produced at 16 bits, hence the division by 65535 below.
      const RgbSamples rgb = yuv_sample_to_rgb(conversion, base, x, y, 16);
      std::array<float, 3> linear{};
      // For example, gain 1 gives factor 2, which doubles each linear channel before rounding to
      // half floats.
      for (std::size_t c = 0; c < 3; ++c) linear[c] = static_cast<float>(factor * srgb_to_linear(rgb[c] / 65535.0));
      const std::uint64_t halves = hdr_pixel_to_f16(linear[0], linear[1], linear[2], 1.0f).value();
      // Eight bytes per pixel, low byte first, one half float per R, G, B and A.
      for (int byte = 0; byte < 8; ++byte) bytes.push_back(static_cast<std::uint8_t>(halves >> (8 * byte)));
    }
  }
  return bytes;
}

TEST(ImportAvifGainMap, RaisesTheLinearBaseByTheGain) {
  struct Case {
    std::string name;
    Bytes file;
    double factor;
  };
  // In the third case the group `{2, 1}` lists tone map 2 before primary 1, so gain 0 is applied,
  // giving factor 1.
  const std::vector<Case> cases = {
      {"primary, gain 0", primary_tone_map_file(tone_map_payload(0, 0)), 1.0},
      {"primary, gain 1", primary_tone_map_file(tone_map_payload(1, 1)), 2.0},
      {"alternative preferred to the primary", alternative_tone_map_file({{2, 1}}), 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PhotoImport> imported = import_bytes(c.file);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    const ColorDescription& description = imported->decoded_source.description;
    EXPECT_EQ(description.sample_format, SampleFormat::F16);
    EXPECT_EQ(description.layout, ChannelLayout::Rgba);
    EXPECT_FALSE(description.icc_profile.has_value());
    EXPECT_EQ(description.working_space, WorkingSpace::Srgb);
    EXPECT_FALSE(imported->more_images);
    // Halves may differ from the computed ones by up to 2.
    test::expect_halves_near(test::source_samples(imported->decoded_source), expected_halves(c.factor), 2);
  }
}

TEST(ImportAvifGainMap, IgnoresToneMapsTheGroupsDoNotPrefer) {
  // With no group, or with the primary ahead of tone map 2, no tone map is applied and the base
  // stays 8-bit.
  for (const auto& groups : std::vector<std::vector<std::vector<std::uint32_t>>>{{}, {{1, 2}}}) {
    const Result<PhotoImport> imported = import_bytes(alternative_tone_map_file(groups));
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->decoded_source.description.sample_format, SampleFormat::U8);
  }
}

// Only the group that lists the primary item counts, and in it only the tone maps before it.
TEST(ParseAlternativeGroups, TakesTheToneMapThePrimarysGroupPrefers) {
  struct Case {
    std::string name;
    std::vector<std::vector<std::uint32_t>> groups;
    std::string selected;
  };
  // Groups that do not contain item 1, such as `{2, 9}`, do not count. Two candidates before the
  // primary are ambiguous, not chosen between.
  const std::vector<Case> cases = {
      {"one before the primary", {{4, 1, 2}}, "4"},
      {"one before the primary in another group", {{2, 9}, {4, 1}}, "4"},
      {"both after the primary", {{1, 2, 4}}, "none"},
      {"both before the primary", {{2, 4, 1}}, kAmbiguousAvifHdrAlternatives},
      {"primary in two groups", {{4, 1}, {2, 1}}, kDuplicateAvifAlternativeMembership},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = alternative_tone_map_file(c.groups);
    // The codec budget doubles as the metadata budget here.
    const HeifContainer container = parse_heif_top_level(file, kAmple.codec_budget, CancelFlag()).value();
    const Result<std::optional<ToneMapSelection>> selection =
        parse_alternative_groups(container, 1, kAmple.codec_budget, CancelFlag());
    // Collapses three outcomes into one string: the error message, the chosen tone map's id, or
    // "none".
    const std::string selected =
        !selection ? selection.error() : *selection ? std::to_string((*selection)->tone_map_item) : "none";
    EXPECT_EQ(selected, c.selected);
  }
}

TEST(ImportAvifGainMap, RefusesFaultyToneMaps) {
  const Bytes alpha_urn = heif::auxc("urn:mpeg:mpegB:cicp:systems:auxiliary:alpha");
  // Placed last, with one extent of length 0: it reaches to the file's end and holds nothing.
  heif::ItemSpec empty_tone_map = tone_map_item(1, {});
  empty_tone_map.extent_lengths = {0};
  struct Case {
    std::string name;
    Bytes file;
    std::string error;
  };
  // Gain 20 means a factor of 2^20 = 1,048,576, beyond the half-float maximum of 65504. Flag 0x08
  // added to 0x40 is refused with the generic gain-map error.
  const std::vector<Case> cases = {
      {"primary without inputs",
       heif::heif_file({.items = {tone_map_item(1, tone_map_payload(0, 0)), av1_item(2, kBase)}}),
       kInvalidAvifToneMapDerivation},
      {"base twice",
       heif::heif_file({.items = {tone_map_item(1, tone_map_payload(0, 0)), av1_item(2, kBase)},
                        .references = {{"dimg", 1, {2, 2}}}}),
       kInvalidAvifToneMapDerivation},
      {"empty payload",
       heif::heif_file({.items = {av1_item(2, kBase), av1_item(3, kGain), empty_tone_map},
                        .references = {{"dimg", 1, {2, 3}}}}),
       kInvalidAvifToneMapMetadata},
      {"version 1", primary_tone_map_file(tone_map_payload(0, 0, 1)), kUnsupportedPrimaryToneMapVersion},
      {"common denominator", primary_tone_map_file(tone_map_payload(0, 0, 0, 0x40 | 0x08)), "Invalid gain-map metadata"},
      {"primary in two groups", alternative_tone_map_file({{2, 1}, {1}}), kDuplicateAvifAlternativeMembership},
      {"rotated tone map", primary_tone_map_file(tone_map_payload(0, 0), {{heif::irot(1), true}}),
       kInvalidAvifToneMapGeometry},
      {"gain map with alpha",
       primary_tone_map_file(tone_map_payload(0, 0), {}, {{"auxl", 4, {3}}}, {av1_item(4, kGain, {{alpha_urn}})}),
       kAvifGainMapWithAlpha},
      {"gain beyond half floats", primary_tone_map_file(tone_map_payload(20, 20)), kAvifGainMapOutsideHdrRange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PhotoImport> imported = import_bytes(c.file);
    // Success maps to "imported", which matches none of the expected errors.
    EXPECT_EQ(imported ? "imported" : imported.error(), c.error);
  }
}

}  // namespace
}  // namespace quib::avif_gainmap_test
