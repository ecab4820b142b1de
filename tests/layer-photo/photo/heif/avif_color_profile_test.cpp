/*
 * Tests how avif_color_profile turns code points plus an optional ICC profile into an
 * AvifColorSpace. Recognized spaces come back as a working space with no profile. A supplied
 * profile takes precedence and is copied. Other primaries get a profile built by nclx_to_profile.
 * HDR and unsupported values are refused with fixed messages.
 */
#include "layer-photo/photo/heif/yuv/avif_color_profile.h"

#include <gtest/gtest.h>

#include "layer-photo/icc/format_profiles.h"

namespace quib::avif_color_profile_test {
namespace {

// Reaches through the shared content to its byte vector, so profiles can be compared by value and
// by buffer address.
const std::vector<std::uint8_t>& bytes_of(const ContentRef& content) {
  return *content.content->bytes();
}

TEST(AvifColorProfile, NamedSpacesAndAssumptions) {
  const struct {
    const char* name;
    ColorCodePoints code_points;
    WorkingSpace space;
    // True where the code points leave the space open and the result falls back to sRGB, as in the
    // unspecified-primaries and unspecified-transfer rows.
    bool assumed;
  } cases[] = {
      {"sRGB", {1, 13, 6, false}, WorkingSpace::Srgb, false},
      {"Display P3", {12, 13, 6, true}, WorkingSpace::DisplayP3, false},
      {"unspecified primaries", {2, 13, 6, false}, WorkingSpace::Srgb, true},
      {"unspecified transfer", {9, 2, 9, false}, WorkingSpace::Srgb, true},
      {"unspecified transfer decides before unknown primaries",
       {3, 2, 1, false},
       WorkingSpace::Srgb,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no ICC profile every row here succeeds, and none yields a profile: the space is carried
    // by working_space alone.
    const AvifColorSpace space = avif_color_profile(c.code_points, std::nullopt).value();
    EXPECT_FALSE(space.icc_profile.has_value());
    EXPECT_EQ(space.working_space, c.space);
    EXPECT_EQ(space.profile_assumed, c.assumed);
  }
}

TEST(AvifColorProfile, AnIccProfileDecidesAndIsCopied) {
  const std::vector<std::uint8_t> profile{1, 2, 3, 4};
  // Primaries 3 and transfer 99 fail without a profile (Refusals lists 3), so success here shows
  // the profile decides.
  const AvifColorSpace space = avif_color_profile({3, 99, 1, false}, profile).value();
  ASSERT_TRUE(space.icc_profile.has_value());
  EXPECT_EQ(bytes_of(*space.icc_profile), profile);
  // Different data pointers show the result owns its own copy, so the caller's vector may go away
  // after the call.
  EXPECT_NE(bytes_of(*space.icc_profile).data(), profile.data());
  EXPECT_FALSE(space.profile_assumed);
  EXPECT_EQ(avif_color_profile({1, 18, 1, false}, profile).error(), kHdrHeifNeedsSdrConversion)
      << "an HDR transfer is refused even with a profile";
}

TEST(AvifColorProfile, OtherPrimariesBuildAProfileFromTheirChromaticities) {
  constexpr FloatChromaticity kD65{0.3127f, 0.3290f};
  constexpr FloatChromaticity kC{0.310f, 0.316f};
  const struct {
    std::uint16_t primaries;
    std::uint16_t transfer;
    NclxChromaticities chromaticities;
  } cases[] = {
      {1, 1, {{0.640f, 0.330f}, {0.300f, 0.600f}, {0.150f, 0.060f}, kD65}},
      {4, 4, {{0.67f, 0.33f}, {0.21f, 0.71f}, {0.14f, 0.08f}, kC}},
      {5, 5, {{0.64f, 0.33f}, {0.29f, 0.60f}, {0.15f, 0.06f}, kD65}},
      {6, 6, {{0.630f, 0.340f}, {0.310f, 0.595f}, {0.155f, 0.070f}, kD65}},
      {7, 6, {{0.630f, 0.340f}, {0.310f, 0.595f}, {0.155f, 0.070f}, kD65}},
      {8, 8, {{0.681f, 0.319f}, {0.243f, 0.692f}, {0.145f, 0.049f}, kC}},
      {9, 1, {{0.708f, 0.292f}, {0.170f, 0.797f}, {0.131f, 0.046f}, kD65}},
      {11, 13, {{0.680f, 0.320f}, {0.265f, 0.690f}, {0.150f, 0.060f}, {0.314f, 0.351f}}},
      {12, 1, {{0.680f, 0.320f}, {0.265f, 0.690f}, {0.150f, 0.060f}, kD65}},
      {22, 14, {{0.630f, 0.340f}, {0.295f, 0.605f}, {0.155f, 0.077f}, kD65}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.primaries);
    const AvifColorSpace space =
        avif_color_profile({c.primaries, c.transfer, 1, true}, std::nullopt).value();
    ASSERT_TRUE(space.icc_profile.has_value());
    EXPECT_FALSE(space.profile_assumed);
    // The expected bytes come from nclx_to_profile with the same transfer, so this checks which
    // chromaticities each primaries value selects, not the profile encoding; primaries 7 reuses
    // 6's table.
    EXPECT_EQ(bytes_of(*space.icc_profile),
              bytes_of(nclx_to_profile(c.chromaticities, c.transfer).value()));
  }
}

TEST(AvifColorProfile, Refusals) {
  EXPECT_EQ(avif_color_profile({1, 16, 1, false}, std::nullopt).error(),
            kHdrHeifNeedsSdrConversion);
  EXPECT_EQ(avif_color_profile({9, 3, 9, false}, std::nullopt).error(),
            "Unsupported HEIF/AVIF transfer characteristic");
  // Each value sits just outside or between the primaries the other tests accept.
  for (std::uint16_t primaries : {0, 3, 10, 13, 21, 23, 255})
    EXPECT_EQ(avif_color_profile({primaries, 1, 1, false}, std::nullopt).error(),
              kUnsupportedHeifColorPrimaries)
        << primaries;
}

}  // namespace
}  // namespace quib::avif_color_profile_test
