/*
 * Checks how the colour metadata of source formats becomes ICC profile content or a refusal text.
 * It covers NCLX code points, calibrated BMP endpoints with per-channel gammas, PNG cICP, iCCP,
 * sRGB, gAMA and cHRM chunks, and the PQ lookup table. Built profiles are read back through
 * parse_icc_profile and the colour engine, and their description tag and parametric tone-curve
 * values are compared with expected numbers. match_working_space shows which working space a
 * profile is taken as. Most tests walk a table of cases, with a trace naming the failing row, and
 * an error row stops before any value is inspected.
 */
#include "layer-photo/icc/format_profiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/icc/pq_lut.h"
#include "layer-photo/photo/working_space_match.h"
#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"

namespace quib::format_profiles_test {
namespace {

// The content must hold its bytes in memory, because the pointer returned by bytes() is
// dereferenced without a check; the tests use it to compare built profiles byte for byte.
const std::vector<std::uint8_t>& bytes_of(const ContentRef& content) {
  return *content.content->bytes();
}

// When the bytes don't parse, a test failure is recorded with the parser's error text; callers use
// the parsed profile to read tags and curves.
IccProfile parsed(const ContentRef& content) {
  auto profile = parse_icc_profile(content);
  EXPECT_TRUE(profile.has_value()) << profile.error();
  return std::move(*profile);
}

// Wraps the profile in a colour description carrying only that profile, as import would see it. A
// matching error is recorded as a failure and then treated as no match, so nullopt comes back both
// for an error and for a profile that fits no working space.
std::optional<WorkingSpace> matched(const ContentRef& content) {
  ColorDescription description;
  description.icc_profile = content;
  auto space = match_working_space(description);
  EXPECT_TRUE(space.has_value()) << space.error();
  return space.value_or(std::nullopt);
}

// Reads the English (US) text of the description tag through the engine.
std::string description_of(const ContentRef& content) {
  const IccProfile profile = parsed(content);
  const auto* text =
      static_cast<const cmsMLU*>(cmsReadTag(profile.handle(), cmsSigProfileDescriptionTag));
  // Zero-filled so that a profile without a description tag, or without matching text, gives an
  // empty string.
  char buffer[128] = {};
  if (text) cmsMLUgetASCII(text, "en", "US", buffer, sizeof buffer);
  return buffer;
}

// The parameters of a stored curve as the engine reads them back (s15Fixed16 numbers).
std::vector<double> curve_parameters(const cmsToneCurve* curve) {
  // A missing curve gives no parameters, which then fails the size check in expect_parameters
  // against any non-empty expectation.
  if (curve == nullptr) return {};
  const int type = cmsGetToneCurveParametricType(curve);
  const cmsFloat64Number* values = cmsGetToneCurveParams(curve);
  // Engine parametric type 1 is a pure power with one parameter, the exponent, and type 4 is a
  // power segment with a linear toe that takes five; any other type yields an empty list, so the
  // comparison fails on size.
  const std::size_t count = type == 1 ? 1 : type == 4 ? 5 : 0;
  return std::vector<double>(values, values + count);
}

void expect_parameters(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], 1.0 / 65536) << i;
}

// Each set lists three primaries as (x, y) pairs followed by the white pair (0.3127, 0.3290),
// which all three sets share.
constexpr NclxChromaticities kBt709 = {{0.64f, 0.33f}, {0.30f, 0.60f}, {0.15f, 0.06f},
                                       {0.3127f, 0.3290f}};
constexpr NclxChromaticities kDisplayP3 = {{0.68f, 0.32f}, {0.265f, 0.69f}, {0.15f, 0.06f},
                                           {0.3127f, 0.3290f}};
constexpr NclxChromaticities kBt2020 = {{0.708f, 0.292f}, {0.170f, 0.797f}, {0.131f, 0.046f},
                                        {0.3127f, 0.3290f}};

TEST(NclxToProfile, CodePointsGiveProfilesOrRefusals) {
  struct Case {
    NclxChromaticities chromaticities;
    std::uint16_t transfer;
    std::optional<WorkingSpace> match;
    std::string error;
  };
  const std::string hdr = "HDR HEIF/AVIF needs an explicit SDR conversion before import";
  const std::string unsupported = "Unsupported HEIF/AVIF transfer characteristic";
  // Transfers 13 and 1 on BT.709 primaries give profiles that match sRGB, while BT.2020 with
  // transfer 1 builds a profile that matches no working space; 16 and 18 are refused with the HDR
  // text, and 0, 2, 17 and 19 as unsupported.
  const std::vector<Case> cases = {
      {kBt709, 13, WorkingSpace::Srgb, ""},       {kBt709, 1, WorkingSpace::Srgb, ""},
      {kDisplayP3, 13, WorkingSpace::DisplayP3, ""}, {kBt2020, 1, std::nullopt, ""},
      {kBt2020, 16, std::nullopt, hdr},           {kBt2020, 18, std::nullopt, hdr},
      {kBt709, 2, std::nullopt, unsupported},     {kBt709, 0, std::nullopt, unsupported},
      {kBt709, 17, std::nullopt, unsupported},    {kBt709, 19, std::nullopt, unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    auto profile = nclx_to_profile(c.chromaticities, c.transfer);
    // A row with error text must fail with exactly that text; empty text marks a row that must
    // build.
    if (!c.error.empty()) {
      ASSERT_FALSE(profile.has_value()) << c.transfer;
      EXPECT_EQ(profile.error(), c.error);
      continue;
    }
    ASSERT_TRUE(profile.has_value()) << profile.error();
    // The expectation is an optional, so a row holding nullopt checks that the built profile
    // matches no working space.
    EXPECT_EQ(matched(*profile), c.match) << c.transfer;
  }
}

TEST(NclxToProfile, SameColourDataGivesTheSameBytes) {
  auto first = nclx_to_profile(kBt709, 13);
  auto second = nclx_to_profile(kBt709, 13);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(bytes_of(*first), bytes_of(*second));
  // Equal inputs give equal bytes, yet each call gets its own identity and content id, so the two
  // builds are distinct content objects.
  EXPECT_NE(first->identity, second->identity);
  EXPECT_NE(first->content->content_id(), second->content->content_id());
  EXPECT_EQ(description_of(*first), "HEIF/AVIF source RGB");
}

TEST(NclxToProfile, TransferCurves) {
  // Transfers 1, 6 and 14 share one five-parameter curve, and 15 differs only in its second, third
  // and fifth values. Transfers 4, 5 and 8 are pure powers of 2.2, 2.8 and 1.0, and 13 is written
  // as the sRGB formula's terms, for example 1/1.055 ≈ 0.9479.
  const std::vector<std::pair<std::uint16_t, std::vector<double>>> cases = {
      {1, {2.2222223, 0.9099181, 0.09008187, 0.22222222, 0.081}},
      {6, {2.2222223, 0.9099181, 0.09008187, 0.22222222, 0.081}},
      {14, {2.2222223, 0.9099181, 0.09008187, 0.22222222, 0.081}},
      {15, {2.2222223, 0.90966976, 0.09033024, 0.22222222, 0.08145}},
      {4, {2.2}},
      {5, {2.8}},
      {8, {1.0}},
      {13, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
  };
  for (const auto& [transfer, expected] : cases) {
    SCOPED_TRACE(transfer);
    auto profile = nclx_to_profile(kBt709, transfer);
    ASSERT_TRUE(profile.has_value());
    const IccProfile icc = parsed(*profile);
    // For every transfer, all three RGB channels must carry the same curve.
    for (std::size_t channel = 0; channel < 3; ++channel)
      expect_parameters(curve_parameters(icc.rgb_curve(channel)), expected);
  }
}

// Red, green and blue as XYZ triples; the Y values sum to 0.2126 + 0.7152 + 0.0722 = 1.0.
constexpr BmpEndpoints kSrgbEndpoints = {{0.4124, 0.2126, 0.0193},
                                         {0.3576, 0.7152, 0.1192},
                                         {0.1805, 0.0722, 0.9505}};

TEST(BmpCalibratedProfile, BuildsAProfileWithOneCurvePerChannel) {
  // Gammas are given per channel, so each channel gets its own one-parameter power curve, read
  // back below in channel order.
  auto profile = bmp_calibrated_profile(kSrgbEndpoints, {1.8, 2.2, 2.6});
  ASSERT_TRUE(profile.has_value()) << profile.error();
  EXPECT_EQ(description_of(*profile), "Calibrated BMP RGB");
  const IccProfile icc = parsed(*profile);
  expect_parameters(curve_parameters(icc.rgb_curve(0)), {1.8});
  expect_parameters(curve_parameters(icc.rgb_curve(1)), {2.2});
  expect_parameters(curve_parameters(icc.rgb_curve(2)), {2.6});
  // The endpoints are the sRGB primaries scaled to a D65 white.
  EXPECT_EQ(matched(*profile), WorkingSpace::Srgb);
}

TEST(BmpCalibratedProfile, ChecksEndpointsAndGammasInOrder) {
  const std::string unsupported = "Unsupported calibrated BMP colorants";
  const std::string invalid = "Invalid calibrated BMP colorants";
  const std::string bad_gamma = "Unsupported calibrated BMP gamma";
  // Each variant changes the sRGB endpoints in one way: a negative red X; a green Z of -2.0 that
  // makes the summed Z negative (0.0193 - 2.0 + 0.9505 = -1.0302); all Y values zero; a black
  // blue; or an infinite green Y.
  BmpEndpoints negative_red = kSrgbEndpoints;
  negative_red.red[0] = -0.1;
  BmpEndpoints negative_sum = kSrgbEndpoints;
  negative_sum.green[2] = -2.0;
  BmpEndpoints no_luminance = {{0.4, 0.0, 0.0}, {0.3, 0.0, 0.1}, {0.2, 0.0, 0.9}};
  BmpEndpoints black_blue = kSrgbEndpoints;
  black_blue.blue = {0.0, 0.0, 0.0};
  BmpEndpoints infinite_green = kSrgbEndpoints;
  infinite_green.green[1] = std::numeric_limits<double>::infinity();
  struct Case {
    BmpEndpoints endpoints;
    Vector3 gammas;
    std::string expected;
  };
  // Gammas from 0.1 to 10.0 inclusive pass, while 0.0999 and 10.001, just outside on either side,
  // are refused.
  const std::vector<Case> cases = {
      {kSrgbEndpoints, {0.1, 10.0, 2.2}, ""},
      {kSrgbEndpoints, {0.0999, 2.2, 2.2}, bad_gamma},
      {kSrgbEndpoints, {2.2, 2.2, 10.001}, bad_gamma},
      {negative_red, {2.2, 2.2, 2.2}, unsupported},
      // The gamma test comes before the colorant errors, not before the white's.
      {negative_red, {12.0, 2.2, 2.2}, bad_gamma},
      {negative_sum, {12.0, 2.2, 2.2}, unsupported},
      {no_luminance, {2.2, 2.2, 2.2}, invalid},
      {black_blue, {2.2, 2.2, 2.2}, invalid},
      {infinite_green, {2.2, 2.2, 2.2}, unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    auto profile = bmp_calibrated_profile(c.endpoints, c.gammas);
    if (c.expected.empty()) {
      EXPECT_TRUE(profile.has_value()) << profile.error();
    } else {
      ASSERT_FALSE(profile.has_value()) << c.expected;
      EXPECT_EQ(profile.error(), c.expected);
    }
  }
  // A negative zero counts as non-negative: the check returns a value, and its x compares equal to
  // 0.0.
  EXPECT_EQ(check_bmp_colorants({-0.0, 0.5, 0.5})->x, 0.0);
}

// Builds the decoder's chunk information one chunk at a time.
struct Chunks {
  // The chunk data handed to png_color_to_profile. Each setter overwrites one field and returns
  // the builder, so calls chain, as in Chunks().srgb().gamma(45455).
  PngColorChunks value;
  Chunks& cicp(std::uint8_t primaries, std::uint8_t transfer, std::uint8_t matrix, bool full) {
    value.cicp = PngCicp{primaries, transfer, matrix, full};
    return *this;
  }
  // Stores a span, not a copy, so the bytes must outlive the builder and the call that reads them,
  // as gray_profile and junk do below.
  Chunks& iccp(std::span<const std::uint8_t> bytes) {
    value.iccp_profile = bytes;
    return *this;
  }
  Chunks& srgb() {
    value.srgb = true;
    return *this;
  }
  Chunks& gamma(std::uint32_t gamma) {
    value.gamma = gamma;
    return *this;
  }
  Chunks& chromaticities(const std::array<std::uint32_t, 8>& values) {
    value.chromaticities = values;
    return *this;
  }
  Chunks& color_type(std::uint8_t type) {
    value.color_type = type;
    return *this;
  }
};

TEST(PngColorToProfile, ChunksDecideTheColourSpace) {
  const std::vector<std::uint8_t> gray_profile = testing::fixture_profile("gray_gamma22");
  struct Case {
    std::string name;
    Chunks chunks;
    bool embedded;
    WorkingSpace space;
    bool assumed;
    std::string error;
  };
  const std::string matrix_range = "PNG matrix/range encoding is not supported for SDR editing";
  const std::string hdr = "This PNG uses HDR transfer; SDR import would discard its range";
  const std::string bad_gamma = "Unsupported PNG gamma";
  // PNG cHRM values are chromaticities times 100000, with the white first: white (0.3127, 0.3290),
  // then red, green and blue.
  const std::array<std::uint32_t, 8> srgb_chrm = {31270, 32900, 64000, 33000,
                                                  30000, 60000, 15000, 6000};
  std::array<std::uint32_t, 8> zero_white_y = srgb_chrm;
  // A white y of zero can't be turned into XYZ; the refusal uses the same text as the profile
  // builder's chromaticity check.
  zero_white_y[1] = 0;
  const WorkingSpace srgb = WorkingSpace::Srgb;
  // The rows show an order of precedence: cICP over iCCP, iCCP over sRGB, and sRGB over gAMA. No
  // chunk at all gives sRGB marked as assumed. cICP and sRGB name a working space without
  // embedding a profile, while iCCP, gAMA and cHRM embed one. gAMA is accepted from 1000 through
  // 1000000 and refused one step outside that range.
  const std::vector<Case> cases = {
      {"nothing", Chunks(), false, srgb, true, ""},
      {"srgb chunk", Chunks().srgb(), false, srgb, false, ""},
      {"cicp srgb beats iccp", Chunks().cicp(1, 13, 0, true).iccp(gray_profile), false, srgb,
       false, ""},
      {"cicp display p3", Chunks().cicp(12, 13, 0, true), false, WorkingSpace::DisplayP3, false,
       ""},
      {"cicp bt2020", Chunks().cicp(9, 13, 0, true), false, srgb, false,
       "This PNG cICP color encoding is not supported"},
      {"cicp matrix", Chunks().cicp(1, 13, 1, true), false, srgb, false, matrix_range},
      {"cicp limited range", Chunks().cicp(1, 13, 0, false), false, srgb, false, matrix_range},
      {"cicp pq", Chunks().cicp(9, 16, 0, true), false, srgb, false, hdr},
      {"cicp hlg", Chunks().cicp(9, 18, 0, true), false, srgb, false, hdr},
      {"iccp beats srgb", Chunks().iccp(gray_profile).srgb(), true, srgb, false, ""},
      {"srgb beats gama", Chunks().srgb().gamma(45455), false, srgb, false, ""},
      {"gama", Chunks().gamma(45455), true, srgb, false, ""},
      {"gama too small", Chunks().gamma(999), false, srgb, false, bad_gamma},
      {"gama smallest", Chunks().gamma(1000), true, srgb, false, ""},
      {"gama largest", Chunks().gamma(1000000), true, srgb, false, ""},
      {"gama too large", Chunks().gamma(1000001), false, srgb, false, bad_gamma},
      {"chrm only", Chunks().chromaticities(srgb_chrm), true, srgb, false, ""},
      {"chrm with zero y", Chunks().chromaticities(zero_white_y), false, srgb, false,
       "Invalid ICC chromaticities"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = png_color_to_profile(c.chunks.value);
    if (!c.error.empty()) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->icc_profile.has_value(), c.embedded);
    EXPECT_EQ(result->working_space, c.space);
    EXPECT_EQ(result->profile_assumed, c.assumed);
  }
}

TEST(PngColorToProfile, IccpBytesAreKeptUnexamined) {
  const std::vector<std::uint8_t> junk = {1, 2, 3};
  // Three bytes can't form a profile, yet the iCCP bytes come back unchanged, so no parsing
  // happens at this step.
  auto result = png_color_to_profile(Chunks().iccp(junk).value);
  ASSERT_TRUE(result && result->icc_profile);
  EXPECT_EQ(bytes_of(*result->icc_profile), junk);
}

TEST(PngColorToProfile, GammaBuildsGrayOrRgbByColourType) {
  // Colour types: 0 greyscale, 4 greyscale with alpha, 2 truecolour, 3 palette.
  for (const auto& [color_type, space] :
       std::vector<std::pair<std::uint8_t, IccDataSpace>>{{0, IccDataSpace::Gray},
                                                          {4, IccDataSpace::Gray},
                                                          {2, IccDataSpace::Rgb},
                                                          {3, IccDataSpace::Rgb}}) {
    SCOPED_TRACE(::testing::Message() << "colour type " << int(color_type));
    // Greyscale types get a one-channel Gray profile and truecolour and palette types get RGB,
    // while the description text stays the same for both.
    auto result = png_color_to_profile(Chunks().gamma(45455).color_type(color_type).value);
    ASSERT_TRUE(result && result->icc_profile);
    const IccProfile profile = parsed(*result->icc_profile);
    EXPECT_EQ(profile.color_space(), space) << int(color_type);
    EXPECT_EQ(description_of(*result->icc_profile), "Custom RGB/gray profile");
  }
  auto rgb = png_color_to_profile(Chunks().gamma(45455).color_type(2).value);
  const IccProfile profile = parsed(*rgb->icc_profile);
  // gAMA stores the encoding exponent times 100000, so 45455 means 0.45455, and the decoding
  // curve's single parameter is its reciprocal, about 2.19998.
  expect_parameters(curve_parameters(profile.rgb_curve(0)), {1 / 0.45455});
  EXPECT_EQ(matched(*rgb->icc_profile), WorkingSpace::Srgb);
}

TEST(PqLut, FollowsTheSt2084Curve) {
  const std::vector<double> table = pq_lut();
  ASSERT_EQ(table.size(), 65536u);
  EXPECT_EQ(table[0], 0.0);
  // The top entry is the PQ peak of 10000 divided by 203, about 49.26, so outputs are expressed
  // relative to a level of 203 on that scale.
  EXPECT_DOUBLE_EQ(table[65535], 10000.0 / 203.0);
  // Computed separately from the published m1, m2, c1, c2, c3 fractions.
  EXPECT_NEAR(table[32768], 0.45444709734005456, 1e-12);
  EXPECT_NEAR(table[52000], 7.215833494402701, 1e-10);
  // Non-decreasing order across all 65536 codes is the monotonic shape the curve must keep.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end()));
}

}  // namespace
}  // namespace quib::format_profiles_test
