/*
 * Tests the plane checks of a raster revision. expected_plane_descriptor gives the pixel
 * descriptor a plane kind needs for a document sample format and gray flag. check_raster_planes
 * checks each key against the document's tile grid and the coverage mode, checks the watercolor
 * state, and compares each slot's descriptor, reporting a problem as error text.
 * check_published_raster_planes does the same from the tiles already published into each slot. The
 * helpers build revisions of slots that carry only a descriptor and turn a Status into its error
 * text.
 */
#include "layer-core/raster/raster_revision.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/case_row.h"

namespace quib::raster_planes_test {
namespace {

constexpr auto Paint = PlaneKind::Paint;
constexpr auto Coverage = PlaneKind::Coverage;
constexpr auto Selection = PlaneKind::Selection;

// The paint descriptor for a 16-bit unsigned color document, as the cases below confirm.
const PixelDescriptor kRgba16{SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 16};
const PixelDescriptor kMask8{SampleKind::Unsigned, SampleEncoding::Linear, AlphaMode::None, 1, 8};
const PixelDescriptor kMask16{SampleKind::Unsigned, SampleEncoding::Linear, AlphaMode::None, 1, 16};

// The new slot carries a descriptor and has nothing published in its tile cell yet.
std::shared_ptr<TileSlot> slot(const PixelDescriptor& descriptor) {
  auto made = std::make_shared<TileSlot>();
  made->descriptor = descriptor;
  return made;
}

RasterRevision revision_with(std::initializer_list<std::pair<PlaneKey, PixelDescriptor>> planes,
                             std::optional<WatercolorState> watercolor = std::nullopt) {
  RasterRevision revision;
  revision.watercolor = watercolor;
  for (const auto& [key, descriptor] : planes) revision.planes.emplace(key, slot(descriptor));
  return revision;
}

std::string check_text(const RasterRevision& revision, bool coverage, SampleFormat format,
                       bool gray = false) {
  // 600 × 300 pixels: 3 tiles across, 2 down.
  Status status = check_raster_planes(revision, 600, 300, coverage, format, gray);
  // Success maps to an empty string, so expected texts compare directly.
  return status ? "" : status.error();
}

TEST(ExpectedPlaneDescriptor, PerDocumentFormat) {
  // Paint follows the document: U8 and U16 give unsigned profile-encoded samples and F16 and F32
  // give linear floats, with 4 channels for color and 2 for gray. Coverage and selection are
  // single-channel masks, 8 bits under U8 and 16 bits under U16 and F32.
  struct Case {
    PlaneKind kind;
    SampleFormat format;
    bool gray;
    PixelDescriptor expected;
  } cases[] = {
      {Paint, SampleFormat::U8, false, {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 8}},
      {Paint, SampleFormat::U16, true, {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 2, 16}},
      {Paint, SampleFormat::F16, false, {SampleKind::Float, SampleEncoding::Linear, AlphaMode::Straight, 4, 16}},
      {Paint, SampleFormat::F32, true, {SampleKind::Float, SampleEncoding::Linear, AlphaMode::Straight, 2, 32}},
      {Coverage, SampleFormat::U8, false, kMask8},
      {Coverage, SampleFormat::F32, false, kMask16},
      {Selection, SampleFormat::U16, true, kMask16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    EXPECT_EQ(expected_plane_descriptor(c.kind, c.format, c.gray), c.expected);
  }
}

TEST(CheckRasterPlanes, PaintPlaneRepresentation) {
  EXPECT_EQ(check_text(revision_with({{{0, 0, Paint}, kRgba16}}), false, SampleFormat::U16), "");
  PixelDescriptor srgb = kRgba16;
  // Only the encoding differs from the expected paint descriptor, and that alone is refused.
  srgb.encoding = SampleEncoding::Srgb;
  EXPECT_EQ(check_text(revision_with({{{0, 0, Paint}, srgb}}), false, SampleFormat::U16),
            "Raster plane has the wrong pixel representation");
}

TEST(CheckRasterPlanes, CoordinatesAndKinds) {
  // Every field lies within 0 to 1, so this state is valid.
  WatercolorState wet{0.2f, 0.3f, 1.0f};
  // With 3 x 2 tiles, x runs 0 to 2 and y runs 0 to 1, so (2, 1) passes and (3, 0) and (0, 2)
  // fail. Coverage planes need the coverage flag and paint planes need it off. A selection plane
  // passes only when a watercolor state is present.
  struct Case {
    RasterRevision revision;
    bool coverage;
    const char* text;
  } cases[] = {
      {revision_with({{{2, 1, Paint}, kRgba16}}), false, ""},
      {revision_with({{{3, 0, Paint}, kRgba16}}), false, "Invalid raster tile coordinates or plane"},
      {revision_with({{{0, 2, Paint}, kRgba16}}), false, "Invalid raster tile coordinates or plane"},
      {revision_with({{{0, 0, Coverage}, kMask16}}), false, "Invalid raster tile coordinates or plane"},
      {revision_with({{{0, 0, Paint}, kRgba16}}), true, "Invalid raster tile coordinates or plane"},
      {revision_with({{{1, 1, Coverage}, kMask16}}), true, ""},
      {revision_with({{{0, 0, Selection}, kMask16}}), false, "Invalid raster tile coordinates or plane"},
      {revision_with({{{0, 0, Selection}, kMask16}, {{0, 0, Paint}, kRgba16}}, wet), false, ""},
      // Every key is placed before any representation is compared.
      {revision_with({{{0, 0, Paint}, kMask16}, {{5, 0, Paint}, kRgba16}}), false,
       "Invalid raster tile coordinates or plane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    EXPECT_EQ(check_text(c.revision, c.coverage, SampleFormat::U16), c.text);
  }
}

TEST(CheckRasterPlanes, WatercolorState) {
  float nan = std::numeric_limits<float>::quiet_NaN();
  // Each field must be a number within 0 to 1 inclusive, so 1.0000001, -0.1 and NaN fail. Under
  // coverage, any watercolor state is refused.
  struct Case {
    WatercolorState state;
    bool coverage;
    const char* text;
  } cases[] = {
      {{0, 0, 0}, false, ""},
      {{1, 1, 1}, false, ""},
      {{1.0000001f, 0, 0}, false, "Invalid raster watercolor state"},
      {{0, -0.1f, 0}, false, "Invalid raster watercolor state"},
      {{0, 0, nan}, false, "Invalid raster watercolor state"},
      {{0.5f, 0.5f, 0.5f}, true, "Invalid raster watercolor state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    // The plane map is empty, so only the watercolor state can fail.
    EXPECT_EQ(check_text(revision_with({}, c.state), c.coverage, SampleFormat::U8), c.text);
  }
}

TEST(CheckPublishedRasterPlanes, ReadsThePublishedTiles) {
  const PixelDescriptor rgba8{SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 8};
  PixelDescriptor rgba8_linear = rgba8;
  rgba8_linear.encoding = SampleEncoding::Linear;
  // Builds a tile of the descriptor from zero bytes, exactly bytes_per_pixel times kTilePixels of
  // them.
  auto tile_of = [](const PixelDescriptor& descriptor) {
    return raster_tile_new(new_random_identity(), descriptor,
                           std::vector<std::uint8_t>(bytes_per_pixel(descriptor) * kTilePixels));
  };
  struct Case {
    const char* name;
    // What the slot's tile cell holds; the slot itself always declares rgba8.
    Result<std::shared_ptr<const RasterTile>> published;
    const char* text;
  } cases[] = {
      {"the declared representation", tile_of(rgba8), ""},
      {"another representation than declared", tile_of(rgba8_linear),
       "Raster plane has the wrong pixel representation"},
      {"a failed tile", fail("tile production failed"), "tile production failed"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto declared = slot(rgba8);
    // A fresh cell accepts one publication, which may be a tile or an error.
    ASSERT_TRUE(declared->tile.publish(std::move(c.published)));
    RasterRevision revision;
    revision.planes.emplace(PlaneKey{0, 0, Paint}, declared);
    // The 256 x 256 document has one tile, and the single paint key is valid, so only the
    // published tile decides the outcome. A published error's text comes back unchanged.
    Status status = check_published_raster_planes(revision, 256, 256, false, SampleFormat::U8, false);
    EXPECT_EQ(status ? std::string() : status.error(), c.text);
  }
}

}  // namespace
}  // namespace quib::raster_planes_test
