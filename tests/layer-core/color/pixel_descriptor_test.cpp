/*
 * Compares pixel_descriptor_supported and the JSON writer against an independent model. The model
 * covers every combination of kind, encoding, alpha, channels 0–5 and eight depths, including odd
 * ones such as 0, 12 and 64. Unsigned accepts 8 or 16 bits in any encoding with seven layouts.
 * Float accepts 16 or 32 bits, Linear only, with three layouts. The total count catches the model
 * and the code widening together.
 */
#include "layer-core/color/pixel_descriptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quib::pixel_descriptor_test {
namespace {

struct Layout {
  AlphaMode alpha;
  int channels;
};

// The accepted alpha and channel pairs, written out by hand.
const std::vector<Layout> kUnsignedLayouts = {
    {AlphaMode::None, 1},     {AlphaMode::None, 3},     {AlphaMode::None, 4},
    {AlphaMode::Straight, 2}, {AlphaMode::Straight, 4}, {AlphaMode::PremultipliedLinear, 2},
    {AlphaMode::PremultipliedLinear, 4}};
// Float has no gray-only, no premultiplied and no four-channels-without-alpha layout.
const std::vector<Layout> kFloatLayouts = {
    {AlphaMode::None, 3}, {AlphaMode::Straight, 2}, {AlphaMode::Straight, 4}};

bool listed(const std::vector<Layout>& layouts, AlphaMode alpha, int channels) {
  return std::ranges::any_of(
      layouts, [&](const Layout& l) { return l.alpha == alpha && l.channels == channels; });
}

// Any kind other than Unsigned follows the float rule; the grid only builds two kinds.
bool expected_supported(const PixelDescriptor& d) {
  if (d.sample == SampleKind::Unsigned)
    return (d.bits_per_channel == 8 || d.bits_per_channel == 16) &&
           listed(kUnsignedLayouts, d.alpha, d.channels);
  return (d.bits_per_channel == 16 || d.bits_per_channel == 32) &&
         d.encoding == SampleEncoding::Linear && listed(kFloatLayouts, d.alpha, d.channels);
}

// The sample key appears only for Float, so unsigned text omits it. The name tables are indexed by
// enum value, matching the 0–2 casts in every_combination.
std::string expected_json(const PixelDescriptor& d) {
  static const char* kEncodings[] = {"Linear", "Srgb", "Profile"};
  static const char* kAlphas[] = {"None", "Straight", "PremultipliedLinear"};
  char text[160];
  std::snprintf(text, sizeof text,
                R"({%s"channels":%d,"bits_per_channel":%d,"encoding":"%s","alpha":"%s"})",
                d.sample == SampleKind::Float ? R"("sample":"Float",)" : "", d.channels,
                d.bits_per_channel, kEncodings[static_cast<int>(d.encoding)],
                kAlphas[static_cast<int>(d.alpha)]);
  return text;
}

// 2 × 3 × 3 × 6 × 8 = 864 descriptors, built by casting loop counters to the enums.
std::vector<PixelDescriptor> every_combination() {
  std::vector<PixelDescriptor> all;
  for (int sample = 0; sample < 2; ++sample)
    for (int encoding = 0; encoding < 3; ++encoding)
      for (int alpha = 0; alpha < 3; ++alpha)
        for (int channels = 0; channels <= 5; ++channels)
          for (int bits : {0, 1, 8, 12, 16, 24, 32, 64})
            all.push_back({static_cast<SampleKind>(sample), static_cast<SampleEncoding>(encoding),
                           static_cast<AlphaMode>(alpha), static_cast<std::uint8_t>(channels),
                           static_cast<std::uint8_t>(bits)});
  return all;
}

TEST(PixelDescriptor, SupportsExactlyTheListedCombinations) {
  int supported = 0;
  for (const PixelDescriptor& d : every_combination()) {
    SCOPED_TRACE(expected_json(d));
    EXPECT_EQ(pixel_descriptor_supported(d), expected_supported(d));
    // A bool adds as 0 or 1, so this counts the accepted descriptors.
    supported += pixel_descriptor_supported(d);
  }
  // Unsigned: 2 depths × 3 encodings × 7 layouts; Float: 2 depths × 3 layouts.
  EXPECT_EQ(supported, 42 + 6);
}

TEST(PixelDescriptor, JsonTextOfEveryCombination) {
  for (const PixelDescriptor& d : every_combination()) {
    SCOPED_TRACE(expected_json(d));
    // A non-empty start checks that the writer appends rather than replacing the text.
    std::string text = "prefix";
    write_pixel_descriptor_json(d, text);
    EXPECT_EQ(text, "prefix" + expected_json(d));
  }
}

TEST(PixelDescriptor, JsonTextOfPhotoTiles) {
  std::string rgb8;
  write_pixel_descriptor_json({SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::None, 3, 8}, rgb8);
  EXPECT_EQ(rgb8, R"({"channels":3,"bits_per_channel":8,"encoding":"Profile","alpha":"None"})");
  std::string half_rgba;
  write_pixel_descriptor_json({SampleKind::Float, SampleEncoding::Linear, AlphaMode::Straight, 4, 16},
                              half_rgba);
  EXPECT_EQ(half_rgba,
            R"({"sample":"Float","channels":4,"bits_per_channel":16,"encoding":"Linear","alpha":"Straight"})");
}

// Bytes per pixel are channels × bits / 8: 3 × 1, 4 × 2 and 4 × 4.
TEST(PixelDescriptor, BytesPerPixel) {
  EXPECT_EQ(bytes_per_pixel({SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::None, 3, 8}), 3u);
  EXPECT_EQ(bytes_per_pixel({SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 16}), 8u);
  EXPECT_EQ(bytes_per_pixel({SampleKind::Float, SampleEncoding::Linear, AlphaMode::Straight, 4, 32}), 16u);
}

}  // namespace
}  // namespace quib::pixel_descriptor_test
