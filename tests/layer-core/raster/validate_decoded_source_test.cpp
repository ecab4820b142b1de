/*
 * Tests validate_decoded_source, which reports the first failed check of a decoded source as text,
 * and tests check_resolution and source_tile_descriptor. Each test starts from a built, valid 300
 * × 300 RGB source, breaks one or more fields and compares the resulting text; an empty string
 * stands for success.
 */
#include "layer-core/raster/decoded_source.h"

#include <gtest/gtest.h>

#include <limits>

#include "layer-core/raster/raster_tile.h"
#include "tests/layer-core/raster/raster_test_support.h"
#include "tests/support/case_row.h"

namespace quib::validate_decoded_source_test {
namespace {

using testing::build_source;
using testing::description_of;

using testing::kNoLimit;

// A valid 300 × 300 RGB source to break in one way at a time.
DecodedSource valid_source() {
  // At 256 pixels a tile, 300 pixels make a grid of two by two tiles.
  return build_source(300, 300, description_of(ChannelLayout::Rgb, SampleFormat::U8), kNoLimit).value();
}

std::string validation_text(const DecodedSource& source) {
  Status status = validate_decoded_source(source);
  // Turns success into an empty text; every refusal in these tests carries a non-empty message.
  return status ? "" : status.error();
}

TEST(ValidateDecodedSource, AcceptsABuiltSource) { EXPECT_EQ(validation_text(valid_source()), ""); }

TEST(ValidateDecodedSource, HdrSourcesNeedLinearRgbWithoutProfile) {
  DecodedSource with_profile = valid_source();
  with_profile.description.sample_format = SampleFormat::F16;
  with_profile.description.layout = ChannelLayout::Rgba;
  // The HDR check comes before any check of the profile or of the tiles, which were built as RGB
  // U8, so only the HDR message shows.
  with_profile.description.icc_profile = new_byte_content(std::vector<std::uint8_t>(128));
  EXPECT_EQ(validation_text(with_profile), "HDR sources require explicit linear RGB primaries");

  DecodedSource gray = valid_source();
  gray.description.sample_format = SampleFormat::F32;
  gray.description.layout = ChannelLayout::Gray;
  // A float gray source fails the same check because it is not RGB.
  EXPECT_EQ(validation_text(gray), "HDR sources require explicit linear RGB primaries");
}

TEST(ValidateDecodedSource, ChecksInTheGivenOrder) {
  // Each case breaks this check and every later one; the first broken check decides.
  DecodedSource source = valid_source();
  source.tiles.erase(source.tiles.begin());
  EXPECT_EQ(validation_text(source), "Incomplete source tiles");
  // An empty profile is refused as a size problem, just like one over the limit tested below.
  source.description.icc_profile = new_byte_content(std::vector<std::uint8_t>{});
  EXPECT_EQ(validation_text(source), "Invalid source profile size");
  source.width = 0;
  EXPECT_EQ(validation_text(source), "Unsupported source dimensions");
  // The last number, the vertical denominator, is zero.
  source.resolution = {72, 1, 72, 0, ResolutionUnit::PerMetre};
  EXPECT_EQ(validation_text(source), "Image resolution must have positive numerators and denominators");
  source.description.sample_format = SampleFormat::F32;
  source.description.layout = ChannelLayout::Cmyk;
  // The messages show the order of the checks: HDR primaries, resolution, dimensions, profile
  // size, then tiles.
  EXPECT_EQ(validation_text(source), "HDR sources require explicit linear RGB primaries");
}

TEST(ValidateDecodedSource, ProfileSizeLimits) {
  DecodedSource source = valid_source();
  // 16777216 bytes (16 MiB) is accepted; one byte more is refused.
  source.description.icc_profile = new_byte_content(std::vector<std::uint8_t>(16777216));
  EXPECT_EQ(validation_text(source), "");
  source.description.icc_profile = new_byte_content(std::vector<std::uint8_t>(16777217));
  EXPECT_EQ(validation_text(source), "Invalid source profile size");
}

TEST(ValidateDecodedSource, SideLimits) {
  DecodedSource source = valid_source();
  // Dimensions are checked before tiles, so the tiles that no longer fit do not decide the
  // message.
  source.height = 131073;
  EXPECT_EQ(validation_text(source), "Unsupported source dimensions");
}

TEST(ValidateDecodedSource, TilesMustFitTheGridAndTheDescription) {
  DecodedSource outside = valid_source();
  // Extracting and reinserting the node rekeys the tile: the count stays at four, but one key lies
  // outside the two-by-two grid.
  auto moved = outside.tiles.extract(TilePosition{1, 1});
  moved.key() = TilePosition{2, 0};
  outside.tiles.insert(std::move(moved));
  EXPECT_EQ(validation_text(outside), "Invalid source tile layout");

  DecodedSource other_format = valid_source();
  // CMYK keeps U8 samples but no longer matches the descriptor the tiles were built with.
  other_format.description.layout = ChannelLayout::Cmyk;
  EXPECT_EQ(validation_text(other_format), "Invalid source tile layout");

  DecodedSource other_row = valid_source();
  // At height 256 the grid is one band of two tiles while four tiles remain; this gives the same
  // text as a missing tile.
  other_row.height = 256;
  EXPECT_EQ(validation_text(other_row), "Incomplete source tiles");
}

TEST(ValidateDecodedSource, ResolutionIsCheckedOnlyWhenPresent) {
  DecodedSource source = valid_source();
  // With unit None, all-zero numbers pass, so the numbers are checked only when a unit is given.
  source.resolution = {0, 0, 0, 0, ResolutionUnit::None};
  EXPECT_EQ(validation_text(source), "");
  source.resolution = {0, 1, 72, 1, ResolutionUnit::PerInch};
  EXPECT_EQ(validation_text(source), "Image resolution must have positive numerators and denominators");
}

TEST(CheckResolution, EveryNumberMustBePositive) {
  struct Case {
    ImageResolution resolution;
    bool valid;
  } cases[] = {
      {{300, 1, 72, 1, ResolutionUnit::PerInch}, true},
      {{1, 1, 1, 1, ResolutionUnit::PerMetre}, true},
      {{0, 1, 72, 1, ResolutionUnit::PerInch}, false},
      {{300, 0, 72, 1, ResolutionUnit::PerInch}, false},
      {{300, 1, 0, 1, ResolutionUnit::PerCentimetre}, false},
      {{300, 1, 72, 0, ResolutionUnit::PerCentimetre}, false},
  };
  // Each refused case sets one of the four numbers to zero: horizontal numerator, horizontal
  // denominator, vertical numerator or vertical denominator.
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    Status status = check_resolution(c.resolution);
    EXPECT_EQ(status.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(status.error(), "Image resolution must have positive numerators and denominators");
    }
  }
}

TEST(SourceTileDescriptor, FollowsLayoutAndSampleFormat) {
  struct Case {
    ChannelLayout layout;
    SampleFormat format;
    PixelDescriptor expected;
  } cases[] = {
      {ChannelLayout::Gray, SampleFormat::U8, {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::None, 1, 8}},
      {ChannelLayout::GrayAlpha, SampleFormat::U16, {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 2, 16}},
      {ChannelLayout::Cmyk, SampleFormat::U8, {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::None, 4, 8}},
      {ChannelLayout::Rgb, SampleFormat::F16, {SampleKind::Float, SampleEncoding::Linear, AlphaMode::None, 3, 16}},
      {ChannelLayout::Rgba, SampleFormat::F32, {SampleKind::Float, SampleEncoding::Linear, AlphaMode::Straight, 4, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(channel_layout_name(c.layout)) + " " + std::string(sample_format_name(c.format)));
    // Integer formats use profile encoding and float formats linear; layouts with alpha get
    // straight alpha; the last two numbers are channel count and bits per sample.
    EXPECT_EQ(source_tile_descriptor(description_of(c.layout, c.format)), c.expected);
  }
}

}  // namespace
}  // namespace quib::validate_decoded_source_test
