/*
 * Tests how a picture's clean aperture, rotation and mirror turn into a crop and a shown size, and
 * how a shown pixel maps back to its source. Origins come from clean_aperture_offsets, crops from
 * apply_clean_aperture, shown sizes from displayed_size, and back-mapping from
 * output_to_source_position. The back-mapping test builds its expected answer on its own. It
 * labels every cropped pixel with its source position, turns the labels anticlockwise once per
 * rotation step, then mirrors them, and compares each shown pixel with the function's answer.
 */
#include "layer-photo/photo/heif/properties/display_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace quib::display_geometry_test {
namespace {

// Only the clean aperture is set; rotation, mirror and every other property keep their defaults.
ItemProperties with_aperture(CleanAperture aperture) {
  ItemProperties properties;
  properties.clean_aperture = aperture;
  return properties;
}

// Whole-number fields, each over denominator 1, as numerator/denominator pairs in the order width,
// height, horizontal offset, vertical offset.
CleanAperture aperture(std::uint32_t width, std::uint32_t height, std::int32_t dx = 0,
                       std::int32_t dy = 0) {
  return {width, 1, height, 1, dx, 1, dy, 1};
}

// The origin is half the difference of the full and clean sizes plus the offset fraction, and it
// must come out whole and not negative. For 101 and 50 with 1/2: 51/2 + 1/2 = 26. For 100 and 50
// with -26/1: 25 - 26 = -1, which is refused. For 10 and 20 with 5/1: -5 + 5 = 0, which is
// accepted.
TEST(CleanApertureOffsets, IsAWholeNumberOrRefused) {
  const struct {
    std::uint32_t full, clean;
    std::int32_t offset_n;
    std::uint32_t offset_d;
    std::int64_t origin;  // -1: refused
  } cases[] = {
      {100, 50, 0, 1, 25},
      {101, 50, 0, 1, -1},
      {101, 50, 1, 2, 26},
      {100, 50, 1, 2, -1},
      {100, 50, -25, 1, 0},
      {100, 50, -26, 1, -1},
      {100, 50, 50, 2, 50},
      {10, 20, 5, 1, 0},
      {10, 20, 4, 1, -1},
      // The largest products: (2^32 − 1)^2 and more stay exact.
      {0xFFFFFFFF, 1, 0x7FFFFFFF, 1, 0xFFFFFFFE},
      {0xFFFFFFFF, 0, std::numeric_limits<std::int32_t>::min(), 0xFFFFFFFF, -1},
      {0xFFFFFFFF, 0xFFFFFFFF, std::numeric_limits<std::int32_t>::min(), 0x80000000, -1},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.full << " " << c.clean << " " << c.offset_n << "/" << c.offset_d);
    const Result<std::uint32_t> origin =
        clean_aperture_offsets(c.full, c.clean, c.offset_n, c.offset_d);
    if (c.origin < 0) {
      EXPECT_EQ(origin.error(), kInvalidAvifCleanApertureOffset);
    } else {
      EXPECT_EQ(origin.value(), c.origin);
    }
  }
}

// The crop's origin follows the same offset rule, and the crop must then lie inside the picture.
// In "past the right edge", 25 + 26 = 51 and 51 + 50 = 101, which exceeds 100. In "fractions",
// (101 - 50)/2 + 1/2 = 26 and (80 - 40)/2 - 1 = 19. A zero width counts as exceeding the picture.
// An aperture wider than the picture fails first on its negative origin, -10, unless an offset
// brings the origin back to 0.
TEST(ApplyCleanAperture, CropsInsideThePicture) {
  const struct {
    const char* name;
    std::uint32_t width, height;
    CleanAperture aperture;
    CleanApertureCrop crop;
    const char* error;
  } cases[] = {
      {"centred", 100, 80, aperture(50, 40), {25, 20, 50, 40}, nullptr},
      {"101 wide", 101, 80, aperture(50, 40), {}, kInvalidAvifCleanApertureOffset},
      {"shifted to the right edge", 100, 80, aperture(50, 40, 25, -20), {50, 0, 50, 40}, nullptr},
      {"past the right edge", 100, 80, aperture(50, 40, 26, 0), {}, kAvifCleanApertureExceedsImage},
      {"past the bottom edge",
       100,
       80,
       aperture(50, 40, 0, 21),
       {},
       kAvifCleanApertureExceedsImage},
      {"fractions", 101, 80, {100, 2, 120, 3, 1, 2, -2, 2}, {26, 19, 50, 40}, nullptr},
      {"width 0/1", 100, 80, aperture(0, 40), {}, kAvifCleanApertureExceedsImage},
      {"larger than the picture", 100, 80, aperture(120, 40), {}, kInvalidAvifCleanApertureOffset},
      {"larger, offset back in",
       100,
       80,
       aperture(120, 40, 10, 0),
       {},
       kAvifCleanApertureExceedsImage},
      {"width not whole", 100, 80, {50, 3, 40, 1, 0, 1, 0, 1}, {}, kInvalidAvifCleanAperture},
      {"height not whole", 100, 80, {50, 1, 41, 2, 0, 1, 0, 1}, {}, kInvalidAvifCleanAperture},
      {"width denominator 0", 100, 80, {50, 0, 40, 1, 0, 1, 0, 1}, {}, kInvalidAvifCleanAperture},
      {"height denominator 0", 100, 80, {50, 1, 40, 0, 0, 1, 0, 1}, {}, kInvalidAvifCleanAperture},
      {"horizontal denominator 0",
       100,
       80,
       {50, 1, 40, 1, 0, 0, 0, 1},
       {},
       kInvalidAvifCleanAperture},
      {"vertical denominator 0",
       100,
       80,
       {50, 1, 40, 1, 0, 1, 0, 0},
       {},
       kInvalidAvifCleanAperture},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<CleanApertureCrop> crop =
        apply_clean_aperture(with_aperture(c.aperture), c.width, c.height);
    if (c.error) {
      EXPECT_EQ(crop.error(), c.error);
    } else {
      ASSERT_TRUE(crop.has_value()) << crop.error();
      EXPECT_EQ(*crop, c.crop);
    }
  }
  // With no clean aperture, the crop is the whole picture placed at the origin.
  EXPECT_EQ(apply_clean_aperture(ItemProperties(), 7, 9).value(), (CleanApertureCrop{0, 0, 7, 9}));
}

TEST(DisplayedSize, ExchangesSidesForOddRotations) {
  ItemProperties properties = with_aperture(aperture(40, 30));
  for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
    properties.rotation = rotation;
    // One or three quarter turns show the 40 by 30 crop as 30 wide and 40 high.
    const ImageSize expected = rotation % 2 ? ImageSize{30, 40} : ImageSize{40, 30};
    EXPECT_EQ(displayed_size(properties, 100, 80).value(), expected);
  }
  // A 40-wide aperture in a 101-wide picture has origin 30.5, so the cropping error comes back
  // unchanged.
  EXPECT_EQ(displayed_size(properties, 101, 80).error(), kInvalidAvifCleanApertureOffset);
}

// A picture whose pixels hold their own crop positions, turned and mirrored one step at a time
// the way a viewer shows it.
using Labels = std::vector<std::vector<PixelPosition>>;  // [y][x]

// Each label is its pixel's position in the full picture, so crop {2, 3, 5, 4} labels its top-left
// pixel (2, 3).
Labels crop_labels(const CleanApertureCrop& crop) {
  Labels labels(crop.height, std::vector<PixelPosition>(crop.width));
  for (std::uint32_t y = 0; y < crop.height; ++y)
    for (std::uint32_t x = 0; x < crop.width; ++x) labels[y][x] = {x + crop.x, y + crop.y};
  return labels;
}

// A quarter turn anticlockwise: the right column becomes the top row.
Labels turn_anticlockwise(const Labels& in) {
  const std::size_t height = in.size();
  const std::size_t width = in[0].size();
  // The result has the input's width as its row count and the input's height as its column count.
  Labels out(width, std::vector<PixelPosition>(height));
  for (std::size_t y = 0; y < width; ++y)
    for (std::size_t x = 0; x < height; ++x) out[y][x] = in[x][width - 1 - y];
  return out;
}

// Axis 0 reverses the order of the rows, exchanging top and bottom; axis 1 reverses each row,
// exchanging left and right.
Labels mirror(const Labels& in, std::uint8_t axis) {
  Labels out = in;
  for (std::size_t y = 0; y < in.size(); ++y)
    for (std::size_t x = 0; x < in[0].size(); ++x)
      out[y][x] = axis == 0 ? in[in.size() - 1 - y][x] : in[y][in[0].size() - 1 - x];
  return out;
}

// The cases cover each of the four rotations with no mirror (-1) or either axis. The expected view
// is turned first and mirrored only afterwards, so the function must undo the mirror before the
// rotation. ASSERT stops at the first wrong pixel of a case.
TEST(OutputToSourcePosition, UndoesMirrorThenRotationThenCrop) {
  const CleanApertureCrop crop{2, 3, 5, 4};
  for (std::uint8_t rotation = 0; rotation < 4; ++rotation) {
    for (int mirror_axis = -1; mirror_axis <= 1; ++mirror_axis) {
      SCOPED_TRACE(::testing::Message() << "rotation " << int(rotation) << " mirror " << mirror_axis);
      ItemProperties properties;
      properties.rotation = rotation;
      Labels shown = crop_labels(crop);
      for (std::uint8_t turn = 0; turn < rotation; ++turn) shown = turn_anticlockwise(shown);
      if (mirror_axis >= 0) {
        properties.mirror = static_cast<std::uint8_t>(mirror_axis);
        shown = mirror(shown, *properties.mirror);
      }
      for (std::uint32_t y = 0; y < shown.size(); ++y)
        for (std::uint32_t x = 0; x < shown[0].size(); ++x)
          ASSERT_EQ(output_to_source_position(properties, crop, x, y), shown[y][x])
              << x << "," << y;
    }
  }
}

TEST(OutputToSourcePosition, RotationOneShowsTheTopRightFirst) {
  ItemProperties properties;
  properties.rotation = 1;
  // On a 40 by 30 crop, one quarter turn anticlockwise brings the right column to the top, so the
  // shown top-left pixel is source (39, 0).
  EXPECT_EQ(output_to_source_position(properties, {0, 0, 40, 30}, 0, 0), (PixelPosition{39, 0}));
  properties.rotation = 0;
  properties.mirror = 0;
  EXPECT_EQ(output_to_source_position(properties, {0, 0, 40, 30}, 0, 0), (PixelPosition{0, 29}))
      << "axis 0 exchanges top and bottom";
  properties.mirror = 1;
  EXPECT_EQ(output_to_source_position(properties, {0, 0, 40, 30}, 0, 0), (PixelPosition{39, 0}))
      << "axis 1 exchanges left and right";
}

}  // namespace
}  // namespace quib::display_geometry_test
