/*
 * Tests the small JSON value forms that records are built from: sizes, points, colours, colour
 * settings, mode names, SDR rendition, resolution, tile lists and proof settings. Each table
 * encodes a value and compares the writer's text. Errors are folded into a string prefixed with
 * "error: ", so valid output and refusal messages are checked side by side. The tile and proof
 * cases also pass an inventory and check which resources the encoders register in it.
 */
#include "layer-core/record_encoding/value_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layer-core/json/package_json_writer.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::value_forms_test {
namespace {

std::string text(const PackageJson& value) {
  const std::vector<std::uint8_t> bytes = write_package_json(value);
  return {bytes.begin(), bytes.end()};
}

// Prefixes failures with "error: " so that one expected string can describe either outcome.
std::string text(const Result<PackageJson>& value) {
  return value ? text(*value) : "error: " + value.error();
}

// Local point type with x and y fields, enough for encode_point_list as it is used here.
struct Point {
  float x = 0;
  float y = 0;
};

// Zero in either dimension is refused for sizes and domains alike, and a domain wraps its size
// under "size". Any non-finite coordinate refuses a whole point or point list.
TEST(ValueForms, SizesAndPoints) {
  const struct {
    const char* name;
    Result<PackageJson> value;
    std::string text;
  } cases[] = {
      {"1 x 1", encode_pixel_size({1, 1}), "[1,1]"},
      {"0 x 5", encode_pixel_size({0, 5}), "error: Pixel size must be positive"},
      {"5 x 0 domain", encode_domain({5, 0}), "error: Pixel size must be positive"},
      {"domain", encode_domain({1920, 1080}), R"({"size":[1920,1080]})"},
      {"point", encode_point(1.5f, -0.25f), "[1.5,-0.25]"},
      {"infinite point", encode_point(INFINITY, 0), "error: Expected finite F32 values"},
      {"point list", encode_point_list(std::vector<Point>{{0, 1}, {2, 3}}),
       "[[0.0,1.0],[2.0,3.0]]"},
      {"point list with a NaN", encode_point_list(std::vector<Point>{{0, 1}, {NAN, 3}}),
       "error: Expected finite F32 values"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.value), c.text) << c.name;
}

TEST(ValueForms, ColorsAndNames) {
  // With linear_rgb set, the colour is written as linear_rgba with its alpha taken from rgba, plus
  // its space. A default-space colour without linear_rgb writes plain rgba and no space.
  RgbColor linear_p3;
  linear_p3.space = WorkingSpace::DisplayP3;
  linear_p3.rgba = {1, 0, 0, 0.5f};
  linear_p3.linear_rgb = std::array<float, 3>{1, 0, 0};
  RgbColor srgb;
  srgb.rgba = {0.25f, 0.5f, 1, 1};
  // An alpha of 2 falls outside the 0 to 1 range named in the error.
  RgbColor too_opaque = srgb;
  too_opaque.rgba[3] = 2;
  // Colour settings at sRGB and 8 bits write an empty object, while the other spaces and depths
  // here write both depth and space.
  const struct {
    const char* name;
    Result<PackageJson> value;
    std::string text;
  } cases[] = {
      {"linear Display P3", encode_color_value(linear_p3),
       R"({"linear_rgba":[1.0,0.0,0.0,0.5],"space":"display_p3"})"},
      {"encoded sRGB", encode_color_value(srgb), R"({"rgba":[0.25,0.5,1.0,1.0]})"},
      {"alpha above 1", encode_color_value(too_opaque),
       "error: Color requires finite RGB and alpha between 0 and 1"},
      {"sRGB 8-bit", encode_color_settings(WorkingSpace::Srgb, SampleFormat::U8), "{}"},
      {"ProPhoto F16", encode_color_settings(WorkingSpace::ProPhoto, SampleFormat::F16),
       R"({"depth":"f16","space":"pro_photo"})"},
      {"Adobe RGB 16-bit", encode_color_settings(WorkingSpace::AdobeRgb, SampleFormat::U16),
       R"({"depth":"u16","space":"adobe_rgb"})"},
      {"blend mode 24", blend_mode_name(BlendMode::PassThrough), R"("pass_through")"},
      {"blend mode 0", blend_mode_name(BlendMode::Normal), R"("normal")"},
      {"colour mode 2", color_mode_name(ColorMode::TwoTone), R"("two_tone")"},
      {"colour mode 1", color_mode_name(ColorMode::Grayscale), R"("grayscale")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.value), c.text) << c.name;
}

// Builds a default rendition and applies one change, so each case names only the fields it moves.
template <typename Change>
SdrRendition with(Change change) {
  SdrRendition rendition;
  change(rendition);
  return rendition;
}

// Because settings are compared by bit pattern, an exposure of -0.0 is written, while contrast set
// back to 1.0 is dropped. The limits case shows that exposure -12, contrast 2, headroom 16,
// highlight_color 1 and balance -1 are still accepted.
TEST(ValueForms, SdrRenditionWritesOnlySettingsWhoseBitsDifferFromTheDefaults) {
  const struct {
    const char* name;
    SdrRendition rendition;
    std::string text;
  } cases[] = {
      {"defaults", {}, "{}"},
      {"negative zero exposure", with([](auto& r) { r.exposure = -0.0f; }),
       R"({"exposure":-0.0})"},
      {"exposure 12, contrast 0.5", with([](auto& r) { r.exposure = 12, r.contrast = 0.5f; }),
       R"({"contrast":0.5,"exposure":12.0})"},
      {"contrast 1.0 again", with([](auto& r) { r.contrast = 1.0f; }), "{}"},
      {"every bound at its limit",
       with([](auto& r) {
         r.exposure = -12, r.contrast = 2, r.headroom = 16, r.highlight_color = 1, r.balance = -1;
       }),
       R"({"balance":-1.0,"contrast":2.0,"exposure":-12.0,"headroom":16.0,"highlight_color":1.0})"},
      {"headroom and highlight at 0", with([](auto& r) { r.headroom = 0, r.highlight_color = 0; }),
       R"({"headroom":0.0,"highlight_color":0.0})"},
  };
  for (const auto& c : cases) {
    // Every case must first pass the range check, so the text comparison only sees accepted
    // renditions.
    EXPECT_TRUE(check_sdr_rendition(c.rendition)) << c.name;
    EXPECT_EQ(text(encode_sdr_rendition(c.rendition)), c.text) << c.name;
  }
}

TEST(ValueForms, SdrRenditionOutOfRange) {
  // Each entry pushes a single field just past a limit, or makes it NaN or infinite; the check and
  // the encoder both refuse with the same message.
  const SdrRendition cases[] = {
      with([](auto& r) { r.exposure = 12.000001f; }),
      with([](auto& r) { r.exposure = -12.000001f; }),
      with([](auto& r) { r.contrast = 0.49f; }),
      with([](auto& r) { r.contrast = 2.01f; }),
      with([](auto& r) { r.headroom = -0.01f; }),
      with([](auto& r) { r.headroom = 16.01f; }),
      with([](auto& r) { r.highlight_color = 1.01f; }),
      with([](auto& r) { r.balance = NAN; }),
      with([](auto& r) { r.balance = -1.01f; }),
      with([](auto& r) { r.exposure = INFINITY; }),
  };
  for (const SdrRendition& rendition : cases) {
    const Status checked = check_sdr_rendition(rendition);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "Invalid SDR rendition settings");
    EXPECT_EQ(text(encode_sdr_rendition(rendition)), "error: Invalid SDR rendition settings");
  }
}

// Density is written as the x numerator and denominator, then those of y, as the x before y case
// shows; a zero denominator is refused.
TEST(ValueForms, Resolutions) {
  const struct {
    const char* name;
    ImageResolution resolution;
    std::string text;
  } cases[] = {
      {"300 per inch", {300, 1, 300, 1, ResolutionUnit::PerInch},
       R"({"density":[[300,1],[300,1]],"unit":"inch"})"},
      {"x before y", {7, 2, 5, 3, ResolutionUnit::PerCentimetre},
       R"({"density":[[7,2],[5,3]],"unit":"centimetre"})"},
      {"per metre", {1, 1, 1, 1, ResolutionUnit::PerMetre}, R"({"density":[[1,1],[1,1]],"unit":"metre"})"},
      {"zero denominator", {300, 1, 300, 0, ResolutionUnit::PerInch},
       "error: Image resolution must have positive numerators and denominators"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(encode_resolution(c.resolution)), c.text) << c.name;
}

TEST(ValueFormsDeathTest, AResolutionWithoutAUnitIsNeverWritten) {
  // A resolution whose unit is None stops the process with a message containing "without a unit"
  // rather than returning an error.
  EXPECT_DEATH((void)encode_resolution({300, 1, 300, 1, ResolutionUnit::None}), "without a unit");
}

// Tiles are keyed by {column, row} but listed row by row, so the 2 x 2 map comes out as (0,0),
// (1,0), (0,1), (1,1). Each tile's bytes are seeded with column * 2 + row, and each registers one
// resource under its uuid.
TEST(ValueForms, TileListRunsByRowsAndRegistersEveryTile) {
  TileMap tiles;
  for (std::uint32_t column : {0u, 1u})
    for (std::uint32_t row : {0u, 1u})
      tiles[{column, row}] = test::resident_tile(test::patterned_bytes(16, column * 2 + row));
  PackageInventory inventory;
  PackageJson list = encode_tile_list(inventory, tiles).value();
  const std::pair<std::uint32_t, std::uint32_t> order[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  ASSERT_EQ(list.if_array()->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [column, row] = order[i];
    const RasterTile& tile = *tiles.at({column, row});
    std::string expected = "{\"coordinate\":[" + std::to_string(column) + "," + std::to_string(row) +
                           "],\"resource\":{\"ref\":\"" + tile.uuid.hex() + "\"}}";
    EXPECT_EQ(text((*list.if_array())[i]), expected) << i;
  }
  EXPECT_EQ(inventory.resources.size(), 4u);

  // A tile with unsigned samples in sRGB encoding makes the whole list fail rather than being
  // skipped.
  tiles[{2, 0}] = test::resident_tile({}, {SampleKind::Unsigned, SampleEncoding::Srgb});
  EXPECT_EQ(text(encode_tile_list(inventory, tiles)), "error: Unsupported raster transfer");
}

// Starts from default proof settings with only the name set.
ProofSettings proof_named(std::string_view name) {
  ProofSettings proof;
  proof.name = SharedText(name);
  return proof;
}

// Default intent, compensation and black-ink simulation are left out, while name and profile are
// written in every accepted case. Absolute colorimetric intent must turn compensation off, and
// paper simulation needs black-ink simulation. An empty name is allowed, and names are capped at
// 1024 bytes.
TEST(ValueForms, ProofSettings) {
  ProofSettings defaults = proof_named("Press");
  ProofSettings absolute = proof_named("");
  absolute.intent = RenderingIntent::AbsoluteColorimetric;
  absolute.black_point_compensation = false;
  ProofSettings absolute_with_compensation = absolute;
  absolute_with_compensation.black_point_compensation = true;
  ProofSettings paper = proof_named("Paper");
  paper.simulate_paper = true;
  paper.intent = RenderingIntent::Perceptual;
  paper.profile = WorkingSpace::AdobeRgb;
  ProofSettings paper_without_ink = paper;
  paper_without_ink.simulate_black_ink = false;
  ProofSettings no_ink = proof_named("Ink");
  no_ink.simulate_black_ink = false;
  const struct {
    const char* name;
    ProofSettings proof;
    std::string text;
  } cases[] = {
      {"defaults", defaults, R"({"name":"Press","profile":{"builtin":"srgb"}})"},
      {"absolute without compensation", absolute,
       R"({"black_point_compensation":false,"intent":"absolute_colorimetric","name":"","profile":{"builtin":"srgb"}})"},
      {"absolute with compensation", absolute_with_compensation,
       "error: Absolute colorimetric proofing cannot use black point compensation"},
      {"paper", paper,
       R"({"intent":"perceptual","name":"Paper","profile":{"builtin":"adobe_rgb"},"simulate_paper":true})"},
      {"paper without black ink", paper_without_ink,
       "error: Paper simulation requires black-ink simulation"},
      {"no black ink", no_ink,
       R"({"name":"Ink","profile":{"builtin":"srgb"},"simulate_black_ink":false})"},
      {"1024-byte name", proof_named(std::string(1024, 'n')),
       R"({"name":")" + std::string(1024, 'n') + R"(","profile":{"builtin":"srgb"}})"},
      {"1025-byte name", proof_named(std::string(1025, 'n')),
       "error: The proof target name must be at most 1024 bytes"},
  };
  for (const auto& c : cases) {
    PackageInventory inventory;
    EXPECT_EQ(text(encode_proof_settings(inventory, c.proof)), c.text) << c.name;
    // Built-in profiles register nothing in the inventory.
    EXPECT_TRUE(inventory.resources.empty()) << c.name;
  }

  // An embedded profile is written as a resource reference and registered as quib.icc/1 under its
  // content identity.
  ContentRef profile = new_byte_content(test::patterned_bytes(128, 3));
  ProofSettings embedded = proof_named("Embedded");
  embedded.profile = profile;
  PackageInventory inventory;
  EXPECT_EQ(text(encode_proof_settings(inventory, embedded)),
            R"({"name":"Embedded","profile":{"resource":{"ref":")" + profile.identity.hex() + R"("}}})");
  EXPECT_EQ(inventory.resources.at(profile.identity).type, "quib.icc/1");
}

}  // namespace
}  // namespace quib::value_forms_test
