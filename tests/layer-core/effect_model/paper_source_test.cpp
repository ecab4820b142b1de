/*
 * Tests the two kinds of paper source a texture value can hold: a catalogue texture program with
 * its parameter values, and a raster image. Reading goes through read_effect_value, with the test
 * catalogue installed by the fixture's SetUp. check_paper_source is called directly to see which
 * programs and images are accepted. effect_value_eq and text_of show how an image source compares
 * and is written.
 */
#include "layer-core/effect_model/paper_source.h"

#include <gtest/gtest.h>

#include "layer-core/effect_model/effect_equality.h"
#include "layer-core/effect_model/effect_instance.h"
#include "tests/layer-core/effect_model/effect_test_support.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::paper_source_test {
namespace {

using testing::read_error;
using testing::text_of;
using testing::value_of;

// Each test reads or checks texture programs, so the catalogue is installed before every one.
class PaperSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::install_test_texture_catalog(); }
};

// The value must be a texture whose source holds a TexturePaper; otherwise std::get throws
// std::bad_variant_access.
const TexturePaper& texture_of(const EffectValue& value) {
  return std::get<TexturePaper>(*value.get_if<TextureValue>()->source);
}

// The four texts are the object and array forms, with values missing or empty. Each gives the
// drawing defaults 0.35, 35 and 1. The writer always uses the object form and lists every value.
TEST_F(PaperSourceTest, AnEmptyValueListTakesTheProgramsDefaults) {
  for (const char* text : {R"({"kind":"texture","value":{"program":"drawing"}})",
                           R"({"kind":"texture","value":{"program":"drawing","values":[]}})",
                           R"({"kind":"texture","value":["drawing"]})",
                           R"({"value":["drawing",[]],"kind":"texture"})"}) {
    EffectValue value = value_of(text);
    const TexturePaper& texture = texture_of(value);
    // The catalogue's program itself, never a copy.
    EXPECT_EQ(texture.program, testing::test_texture_program("drawing")) << text;
    ASSERT_EQ(texture.values.size(), 3u) << text;
    EXPECT_EQ(*texture.values[0].get_if<float>(), 0.35f);
    EXPECT_EQ(*texture.values[1].get_if<float>(), 35.0f);
    EXPECT_EQ(*texture.values[2].get_if<float>(), 1.0f);
    EXPECT_EQ(text_of(value),
              R"({"kind":"texture","value":{"program":"drawing","values":[)"
              R"({"kind":"number","value":0.35},{"kind":"number","value":35.0},{"kind":"number","value":1.0}]}})");
  }
}

// Program ids match exactly, so "Drawing" and "paper" are unknown. Tooth 1.5 is above its maximum
// of 1, and the seed of 1.5 and laid's choice index 2, with only two options, are also refused as
// invalid values.
TEST_F(PaperSourceTest, ReadingRefusesWhatTheCatalogueDoesNotHold) {
  struct Case {
    std::string payload;
    std::string message;
  };
  for (const Case& c : {
           // Given values replace the defaults whole: one value for three parameters.
           Case{R"({"program":"drawing","values":[{"kind":"number","value":0.5}]})",
                "Unsupported or invalid effect program"},
           Case{R"({"program":"Drawing"})", "Unknown texture program"},
           Case{R"({"program":"paper"})", "Unknown texture program"},
           Case{R"({"program":"drawing","values":[["number",1.5],["number",35],["number",1]]})",
                "Invalid effect parameter value"},
           Case{R"({"program":"drawing","values":[["number",0.5],["number",35],["number",1.5]]})",
                "Invalid effect parameter value"},
           Case{R"({"program":"laid","values":[["choice",2],["toggle",true]]})",
                "Invalid effect parameter value"},
       }) {
    // The payload is followed only by the envelope's closing brace, so size - 1 is the payload's
    // last byte.
    std::string text = R"({"kind":"texture","value":)" + c.payload + "}";
    // The error stands at the end of the payload.
    EXPECT_EQ(read_error(text, read_effect_value),
              c.message + " at line 1 column " + std::to_string(text.size() - 1))
        << text;
  }
}

// Acceptance goes by program content, not by pointer. An equal copy passes, while a changed
// default or a changed id is refused as not built-in. A value list one short of the parameter
// count fails with the program error instead.
TEST_F(PaperSourceTest, ATextureMustBeTheBuiltInProgramOrAnEqualOne) {
  const EffectProgramRef& drawing = testing::test_texture_program("drawing");
  std::vector<EffectValue> defaults = testing::defaults_of(*drawing);
  EXPECT_TRUE(check_paper_source(TexturePaper{drawing, defaults}).has_value());

  auto equal_copy = std::make_shared<const EffectProgram>(*drawing);
  EXPECT_TRUE(check_paper_source(TexturePaper{equal_copy, defaults}).has_value());

  EffectProgram modified = *drawing;
  // The parameters are copied to a vector so one default can be changed, then wrapped in a new
  // SharedArray.
  std::vector<EffectParameter> parameters(modified.parameters.begin(), modified.parameters.end());
  parameters[0].default_value = EffectValue{0.4f};
  modified.parameters = SharedArray<EffectParameter>(std::move(parameters));
  EXPECT_EQ(check_paper_source(TexturePaper{std::make_shared<const EffectProgram>(modified), defaults}).error(),
            "Paper textures must be built-in texture programs");

  EffectProgram renamed = *drawing;
  renamed.id = SharedText("sketch");
  EXPECT_EQ(check_paper_source(TexturePaper{std::make_shared<const EffectProgram>(renamed), defaults}).error(),
            "Paper textures must be built-in texture programs");

  std::vector<EffectValue> too_few(defaults.begin(), defaults.end() - 1);
  EXPECT_EQ(check_paper_source(TexturePaper{drawing, too_few}).error(),
            "Unsupported or invalid effect program");
}

// Builds raster content of the given size, layout and sample format through the raster test
// support. It sets a per-inch resolution unless resolution is false.
ContentRef paper_image(std::uint32_t width, std::uint32_t height, ChannelLayout layout = ChannelLayout::Gray,
                       SampleFormat format = SampleFormat::U8, bool resolution = true) {
  DecodedSource source =
      testing::build_source(width, height, testing::description_of(layout, format), testing::kNoLimit).value();
  if (resolution) source.resolution = {300, 1, 300, 1, ResolutionUnit::PerInch};
  return new_raster_content(std::make_shared<const DecodedSource>(std::move(source)));
}

TEST_F(PaperSourceTest, AnImageIsEightBitGrayWithAResolutionAndAtMost4096Square) {
  constexpr char kRefused[] = "Paper images are 8-bit gray with a resolution";
  struct Case {
    const char* name;
    ContentRef image;
    bool valid;
  };
  // Copies a 300 x 1 photo and removes its first tile, giving a source whose tile list is
  // incomplete.
  ContentRef incomplete = paper_image(300, 1);
  DecodedSource missing_tile = *incomplete.content->photo();
  missing_tile.tiles.erase(missing_tile.tiles.begin());
  // 4096 passes in either dimension and 4097 fails. Every other refused case gives the same single
  // message.
  for (const Case& c : std::vector<Case>{
           {"4096 x 1", paper_image(4096, 1), true},
           {"1 x 4096", paper_image(1, 4096), true},
           {"4097 x 1", paper_image(4097, 1), false},
           {"1 x 4097", paper_image(1, 4097), false},
           {"16-bit", paper_image(16, 16, ChannelLayout::Gray, SampleFormat::U16), false},
           {"RGB", paper_image(16, 16, ChannelLayout::Rgb), false},
           {"gray with alpha", paper_image(16, 16, ChannelLayout::GrayAlpha), false},
           {"without a resolution", paper_image(16, 16, ChannelLayout::Gray, SampleFormat::U8, false), false},
           {"a tile missing",
            new_raster_content(std::make_shared<const DecodedSource>(std::move(missing_tile))), false},
           {"bytes, not a photo", new_byte_content(std::vector<std::uint8_t>{1, 2, 3}), false},
       }) {
    Status result = check_paper_source(PaperSource{c.image});
    // Compares strings, so a failure prints "valid" or the actual refusal next to the expected
    // one.
    EXPECT_EQ(result ? "valid" : result.error(), c.valid ? "valid" : kRefused) << c.name;
  }
}

// An image is written as the hex of its identity. Equality needs that identity: a copy with the
// same pixels but a new random identity is unequal, and so is a program texture.
TEST_F(PaperSourceTest, ImagesAreWrittenByIdentityAndCompareByIdentityAndContent) {
  ContentRef image = paper_image(8, 8);
  EffectValue value{TextureValue{PaperSource{image}}};
  EXPECT_EQ(text_of(value), R"({"kind":"texture","value":{"image":")" + image.identity.hex() + R"("}})");
  EXPECT_TRUE(effect_value_eq(value, EffectValue{TextureValue{PaperSource{image}}}));
  ContentRef same_pixels_other_identity = image;
  same_pixels_other_identity.identity = new_random_identity();
  EXPECT_FALSE(effect_value_eq(value, EffectValue{TextureValue{PaperSource{same_pixels_other_identity}}}));
  EXPECT_FALSE(effect_value_eq(value, value_of(R"(["texture",{"program":"drawing"}])")));
}

}  // namespace
}  // namespace quib::paper_source_test
