/*
 * Tests check_paint_base and check_image_placement on square raster content. A paint base must fit
 * inside its domain. A base marked working must also match the document's working space and depth,
 * carry alpha, and have neither a profile nor an assumed profile. The source itself is checked
 * before any of this. Image placements are refused when the affine is singular or when its corners
 * exceed what a double can hold.
 */
#include "layer-core/artwork/image_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::image_placement_test {
namespace {

// Turns a Status into "ok" or its error, so each case compares one string.
std::string status_text(const Status& status) { return status ? "ok" : status.error(); }

// A side × side image built without limits; value() assumes the build succeeds.
ContentRef image(std::uint32_t side, ColorDescription description) {
  return new_raster_content(std::make_shared<const DecodedSource>(
      testing::build_source(side, side, std::move(description), testing::kNoLimit).value()));
}

const ColorDescription kRgba = testing::description_of(ChannelLayout::Rgba, SampleFormat::U8);

TEST(PaintBase, InsideItsDomainAndInTheDocumentsSetup) {
  ColorDescription rgb = testing::description_of(ChannelLayout::Rgb, SampleFormat::U8);
  ColorDescription assumed = kRgba;
  assumed.profile_assumed = true;
  ColorDescription profiled = kRgba;
  profiled.icc_profile = new_byte_content(std::vector<std::uint8_t>(128, 1));
  ColorDescription wide = kRgba;
  wide.working_space = WorkingSpace::DisplayP3;
  struct Case {
    const char* name;
    ContentRef image;
    BaseOffset offset;
    bool working;
    Extent domain;
    const char* expected;
  };
  const ContentRef rgba = image(100, kRgba);
  // The offset plus the image size must stay within the domain: at offset 1, a 100-pixel image
  // ends at 101, past 100. An offset of 4294967295 plus 100 would wrap in 32 bits and is still
  // refused.
  for (const Case& c : std::vector<Case>{
           {"filling its domain", rgba, {0, 0}, false, {100, 100}, "ok"},
           {"one pixel too far right", rgba, {1, 0}, false, {100, 100}, "Paint base is outside its domain"},
           {"one pixel too far down", rgba, {0, 1}, false, {100, 100}, "Paint base is outside its domain"},
           {"an offset whose sum overflows", rgba, {4294967295u, 0}, false, {131072, 131072},
            "Paint base is outside its domain"},
           {"working pixels in the document's setup", rgba, {0, 0}, true, {100, 100}, "ok"},
           {"working pixels without alpha", image(100, rgb), {0, 0}, true, {100, 100},
            "Working paint base interpretation differs from the document"},
           {"RGB read as it is", image(100, rgb), {0, 0}, false, {100, 100}, "ok"},
           {"working pixels with a profile", image(100, profiled), {0, 0}, true, {100, 100},
            "Working paint base interpretation differs from the document"},
           {"working pixels of an assumed space", image(100, assumed), {0, 0}, true, {100, 100},
            "Working paint base interpretation differs from the document"},
           {"working pixels of another space", image(100, wide), {0, 0}, true, {100, 100},
            "Working paint base interpretation differs from the document"},
       }) {
    // The document here is always sRGB U8. The working flag decides whether the base's description
    // must match it, so the same RGB image passes when read as it is and fails when marked
    // working.
    PaintBase base{c.image, c.offset, c.working};
    EXPECT_EQ(status_text(check_paint_base(base, c.domain, WorkingSpace::Srgb, SampleFormat::U8)), c.expected)
        << c.name;
  }
  // The same matching RGBA U8 image, marked working, differs from a U16 document by depth alone.
  PaintBase deeper{rgba, {0, 0}, true};
  EXPECT_EQ(status_text(check_paint_base(deeper, {100, 100}, WorkingSpace::Srgb, SampleFormat::U16)),
            "Working paint base interpretation differs from the document");
}

TEST(PaintBase, SourceCheckedFirst) {
  // With its tiles cleared, the source is broken. The offset of 50, 50 also falls outside the 10 ×
  // 10 domain and the working space differs, yet the source error comes first.
  DecodedSource broken = testing::build_source(10, 10, kRgba, testing::kNoLimit).value();
  broken.tiles.clear();
  PaintBase base{new_raster_content(std::make_shared<const DecodedSource>(std::move(broken))), {50, 50}, true};
  EXPECT_EQ(status_text(check_paint_base(base, {10, 10}, WorkingSpace::DisplayP3, SampleFormat::U8)),
            "Incomplete source tiles");
  // The placement check reports the same source error.
  ImageObject object{base.image, ImageAffine{}, true, std::nullopt};
  EXPECT_EQ(status_text(check_image_placement(object)), "Incomplete source tiles");
}

TEST(ImagePlacement, CornersOfTheImageItself) {
  // A scale of 1e306 on a 100-pixel image puts the far corner near 1e308, which is still finite.
  ImageObject object{image(100, kRgba), ImageAffine{1e306, 0, 0, 1e306, 0, 0}, true, std::nullopt};
  EXPECT_EQ(status_text(check_image_placement(object)), "ok");
  // Adding 1.7e308 to corners near 1e308 goes past the double maximum of about 1.8e308.
  object.affine.e = 1.7e308;
  EXPECT_EQ(status_text(check_image_placement(object)), "Image affine bounds exceed numerical support");
  // An all-zero matrix has determinant 0.
  object.affine = ImageAffine{0, 0, 0, 0, 0, 0};
  EXPECT_EQ(status_text(check_image_placement(object)), "Singular image affine placement");
}

}  // namespace
}  // namespace quib::image_placement_test
