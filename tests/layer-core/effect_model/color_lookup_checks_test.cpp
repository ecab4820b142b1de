/*
 * Checks the colour-lookup rules. `resolve_color_lookup` ties a program's `Lut3dAuxiliary`
 * declaration to one lut3d table parameter and one choice parameter of working-space names, and
 * returns their indices. `check_color_lookup` then checks the chosen values, including that the
 * table's range mask covers the chosen space. `validate_lut3d` and `check_lut3d_gpu_domain` judge
 * a table descriptor, and `check_color_lookup_value` combines them with the samples and mask.
 * Helpers build a default adjustment with the table at index 0 and the space at 1, and tables with
 * a chosen range mask.
 */
#include "layer-core/effect_model/color_lookup_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "layer-core/effect_model/effect_instance.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::color_lookup_checks_test {
namespace {

using testing::choice_parameter;
using testing::lut3d_parameter;
using testing::number_parameter;
using testing::shared;

// A colour-lookup adjustment: its table, its colour space choice and the declaration.
EffectProgram lookup_program(std::vector<std::string_view> spaces = {"srgb", "display_p3"}) {
  // The table comes first and the colour space second, so the declared pair resolves to "0,1".
  EffectProgram program = testing::adjustment_program(
      {lut3d_parameter("resource"), choice_parameter("color_space", std::move(spaces), 0)});
  program.auxiliary = Lut3dAuxiliary{SharedText("resource"), SharedText("color_space")};
  return program;
}

// The default descriptor is size 33 with the domain [0, 1] on each channel.
Lut3dDescriptor descriptor(std::uint32_t size = 33) {
  return Lut3dDescriptor{size, {{{0, 0, 0}, {1, 1, 1}}}, SharedText("Film"), {}};
}

// The tests read mask bit 0 as sRGB and bit 1 as Display P3. Without samples the table keeps no
// sample data at all.
std::shared_ptr<const Lut3d> table(std::uint8_t mask, bool samples = true) {
  auto lut = std::make_shared<Lut3d>();
  lut->descriptor = descriptor();
  if (samples) lut->samples = std::make_shared<const std::vector<Lut3dSample>>(8);
  lut->range_mask = mask;
  return lut;
}

// Yields the error text, "none" when the program has no colour lookup, or the table and
// colour-space indices joined by a comma.
std::string resolved(const EffectProgram& program) {
  Result<std::optional<ColorLookupSlots>> slots = resolve_color_lookup(program);
  if (!slots) return slots.error();
  if (!*slots) return "none";
  return std::to_string((*slots)->table) + "," + std::to_string((*slots)->color_space);
}

TEST(ResolveColorLookup, TiesTheDeclarationToItsParameters) {
  struct Case {
    const char* name;
    std::function<void(EffectProgram&)> change;
    std::string result;
  };
  auto set_parameters = [](EffectProgram& program, std::vector<EffectParameter> parameters) {
    program.parameters = shared(std::move(parameters));
  };
  // A program with no table and no declaration resolves to none. A table needs a `Lut3dAuxiliary`,
  // and an analysis declaration is refused on a generator. The declaration must name a lut3d
  // parameter and an existing choice parameter. There must be exactly one table. The choice must
  // list at least one option, and every option must be an exact lower-case working-space name.
  for (const Case& c : std::vector<Case>{
           {"the declared pair", [](EffectProgram&) {}, "0,1"},
           {"no table and no declaration",
            [&](EffectProgram& p) {
              p.auxiliary.reset();
              set_parameters(p, {number_parameter("x", 0, 1, 0)});
            },
            "none"},
           {"a table without a declaration", [](EffectProgram& p) { p.auxiliary.reset(); },
            "Color lookup requires its auxiliary declaration"},
           {"a table with an analysis", [](EffectProgram& p) { p.auxiliary = AnalysisAuxiliary{}; },
            "Color lookup requires its auxiliary declaration"},
           {"an analysis on a generator",
            [](EffectProgram& p) {
              p.auxiliary = AnalysisAuxiliary{};
              p.kind = EffectKind::Generator;
            },
            "Source analysis requires an adjustment"},
           {"a resource naming a number",
            [&](EffectProgram& p) {
              set_parameters(p, {number_parameter("resource", 0, 1, 0), lut3d_parameter("table"),
                                 choice_parameter("color_space", {"srgb"}, 0)});
            },
            "Missing color lookup resource parameter"},
           {"a colour space naming nothing",
            [](EffectProgram& p) {
              p.auxiliary = Lut3dAuxiliary{SharedText("resource"), SharedText("space")};
            },
            "Missing color lookup color space parameter"},
           {"two tables",
            [&](EffectProgram& p) {
              set_parameters(p, {lut3d_parameter("resource"), choice_parameter("color_space", {"srgb"}, 0),
                                 lut3d_parameter("other")});
            },
            "Invalid color lookup resource or color spaces"},
           {"a colour space of kind number",
            [&](EffectProgram& p) {
              set_parameters(p, {lut3d_parameter("resource"), number_parameter("color_space", 0, 1, 0)});
            },
            "Invalid color lookup resource or color spaces"},
           {"a colour space without options",
            [&](EffectProgram& p) { p = lookup_program({}); }, "Invalid color lookup resource or color spaces"},
           {"an upper-case option", [&](EffectProgram& p) { p = lookup_program({"SRGB"}); },
            "Invalid color lookup resource or color spaces"},
           {"all four spaces",
            [&](EffectProgram& p) { p = lookup_program({"srgb", "display_p3", "adobe_rgb", "pro_photo"}); }, "0,1"},
       }) {
    // Each case starts from a fresh default program.
    EffectProgram program = lookup_program();
    c.change(program);
    EXPECT_EQ(resolved(program), c.result) << c.name;
  }
}

TEST(CheckColorLookup, TheValuesSelectASpaceAndATableThatCoversIt) {
  const EffectProgram program = lookup_program();
  struct Case {
    const char* name;
    EffectValue table;
    EffectValue space;
    const char* message;
  };
  const char* kRange = "Color lookup exceeds the selected color space range";
  // An empty table accepts any listed space. A table passes only when its mask has the bit of the
  // chosen space. A table without samples fails on range whatever its mask. Wrong value kinds fail
  // before the space, and 2 is past the two listed options.
  for (const Case& c : std::vector<Case>{
           {"no table", EffectValue{Lut3dValue{}}, EffectValue{ChoiceValue{1}}, nullptr},
           {"a table covering sRGB", EffectValue{Lut3dValue{table(0b0001)}}, EffectValue{ChoiceValue{0}}, nullptr},
           {"a table not covering Display P3", EffectValue{Lut3dValue{table(0b0001)}},
            EffectValue{ChoiceValue{1}}, kRange},
           {"a table covering Display P3", EffectValue{Lut3dValue{table(0b0010)}}, EffectValue{ChoiceValue{1}},
            nullptr},
           {"a table as read", EffectValue{Lut3dValue{table(0, false)}}, EffectValue{ChoiceValue{0}}, kRange},
           {"a table without samples", EffectValue{Lut3dValue{table(0b1111, false)}},
            EffectValue{ChoiceValue{0}}, kRange},
           {"a number for the table", EffectValue{0.0f}, EffectValue{ChoiceValue{0}},
            "Invalid color lookup resource values"},
           {"a toggle for the space", EffectValue{Lut3dValue{}}, EffectValue{true},
            "Invalid color lookup resource values"},
           {"a choice beyond the options", EffectValue{Lut3dValue{}}, EffectValue{ChoiceValue{2}},
            "Invalid color lookup color space"},
       }) {
    std::vector<EffectValue> values = {c.table, c.space};
    Status result = check_color_lookup(program, ParameterValues(values));
    EXPECT_EQ(result ? "accepted" : result.error(), c.message ? c.message : "accepted") << c.name;
  }
  // The program's own default values pass.
  EXPECT_TRUE(check_color_lookup(program, ParameterValues(program.parameters.items())).has_value());
}

TEST(ValidateLut3d, SizeTitleAndDomain) {
  std::string title_256;
  // Unlike resource labels, the title limit counts characters: 256 é are 512 bytes and still pass.
  for (int i = 0; i < 256; ++i) title_256 += "\xC3\xA9";  // 256 characters, 512 bytes
  struct Case {
    const char* name;
    std::function<void(Lut3dDescriptor&)> change;
    bool valid;
  };
  // Sizes run from 2 to 65, and an empty title passes. Tab, U+007F and the C1 control U+0085 are
  // refused, U+00A0 is allowed, and a truncated UTF-8 sequence fails. Each minimum must be finite
  // and strictly below its maximum. Every failure gives one message.
  for (const Case& c : std::vector<Case>{
           {"size 2", [](auto& d) { d.size = 2; }, true},
           {"size 65", [](auto& d) { d.size = 65; }, true},
           {"size 1", [](auto& d) { d.size = 1; }, false},
           {"size 66", [](auto& d) { d.size = 66; }, false},
           {"an empty title", [](auto& d) { d.title = SharedText(); }, true},
           {"256 characters", [&](auto& d) { d.title = SharedText(title_256); }, true},
           {"257 characters", [&](auto& d) { d.title = SharedText(title_256 + "a"); }, false},
           {"a tab", [](auto& d) { d.title = SharedText("a\tb"); }, false},
           {"U+007F", [](auto& d) { d.title = SharedText("a\x7F"); }, false},
           {"U+0085", [](auto& d) { d.title = SharedText("a\xC2\x85"); }, false},
           {"U+00A0", [](auto& d) { d.title = SharedText("a\xC2\xA0"); }, true},
           {"a broken sequence", [](auto& d) { d.title = SharedText("a\xC3"); }, false},
           {"red minimum equal to its maximum", [](auto& d) { d.domain[0][0] = 1; }, false},
           {"blue minimum above its maximum", [](auto& d) { d.domain[0][2] = 2; }, false},
           {"a NaN bound", [](auto& d) { d.domain[1][1] = std::numeric_limits<float>::quiet_NaN(); }, false},
           {"an infinite bound", [](auto& d) { d.domain[1][1] = std::numeric_limits<float>::infinity(); }, false},
       }) {
    Lut3dDescriptor d = descriptor();
    c.change(d);
    Status result = validate_lut3d(d);
    EXPECT_EQ(result.has_value(), c.valid) << c.name;
    if (!result) {
      EXPECT_EQ(result.error(), "Invalid color lookup descriptor") << c.name;
    }
  }
}

TEST(CheckLut3dGpuDomain, RangeAndPrecisionNearZero) {
  struct Case {
    const char* name;
    std::array<float, 3> low;
    std::array<float, 3> high;
    std::uint32_t size;
    const char* message;
  };
  const char* kRange = "Color lookup domain exceeds GPU range";
  const char* kPrecision = "Color lookup domain exceeds GPU precision";
  // Bounds of magnitude 1e37 pass and 2e37 fail on range. At size 2 the factor is 1, not 64,
  // giving about 1.2e-8, which is below 2^-23, so the tiny red domain passes there. A domain that
  // does not touch zero skips the precision check.
  for (const Case& c : std::vector<Case>{
           {"[0, 1] at 65", {0, 0, 0}, {1, 1, 1}, 65, nullptr},
           {"a bound of 1e37", {0, 0, 0}, {1e37f, 1, 1}, 65, nullptr},
           {"a bound of 2e37", {0, 0, 0}, {1, 2e37f, 1}, 65, kRange},
           {"a bound of -2e37", {0, 0, -2e37f}, {1, 1, 1}, 65, kRange},
           // 2^-126 / 1e-30 x 64 is about 7.5e-7, above 2^-23.
           {"red [0, 1e-30] at 65", {0, 0, 0}, {1e-30f, 1, 1}, 65, kPrecision},
           {"red [0, 1e-30] at 2", {0, 0, 0}, {1e-30f, 1, 1}, 2, nullptr},
           {"green [-1e-30, 0] at 65", {0, -1e-30f, 0}, {1, 0, 1}, 65, kPrecision},
           {"[1, 2] is never tested", {1, 1, 1}, {2, 2, 2}, 65, nullptr},
       }) {
    Lut3dDescriptor d = descriptor(c.size);
    d.domain = {c.low, c.high};
    Status result = check_lut3d_gpu_domain(d);
    EXPECT_EQ(result ? "accepted" : result.error(), c.message ? c.message : "accepted") << c.name;
  }
}

TEST(CheckColorLookupValue, NeedsSamplesAWorkingSpaceAndAUsableDomain) {
  // A table passes only with samples, a mask holding a known space bit, a descriptor that
  // validates, and a domain within GPU range. Bit 4 alone, an empty mask, size 1 or a 2e37 bound
  // each fail.
  EXPECT_TRUE(check_color_lookup_value(*table(0b0001)));
  EXPECT_TRUE(check_color_lookup_value(*table(0b1000)));
  EXPECT_FALSE(check_color_lookup_value(*table(0b0001, false)));
  EXPECT_FALSE(check_color_lookup_value(*table(0)));
  EXPECT_FALSE(check_color_lookup_value(*table(0b0001'0000)));
  // The copy is changed in one field, leaving the helper's table as built.
  auto far = std::make_shared<Lut3d>(*table(0b0001));
  far->descriptor.domain[1][0] = 2e37f;
  EXPECT_FALSE(check_color_lookup_value(*far));
  auto small = std::make_shared<Lut3d>(*table(0b0001));
  small->descriptor.size = 1;
  EXPECT_FALSE(check_color_lookup_value(*small));
}

TEST(WorkingSpaceIndex, NamesTheFourSpacesExactly) {
  // Names match exactly: any other case, or the empty text, gives no space.
  EXPECT_EQ(working_space_index("srgb"), WorkingSpace::Srgb);
  EXPECT_EQ(working_space_index("display_p3"), WorkingSpace::DisplayP3);
  EXPECT_EQ(working_space_index("adobe_rgb"), WorkingSpace::AdobeRgb);
  EXPECT_EQ(working_space_index("pro_photo"), WorkingSpace::ProPhoto);
  EXPECT_EQ(working_space_index("SRGB"), std::nullopt);
  EXPECT_EQ(working_space_index("Srgb"), std::nullopt);
  EXPECT_EQ(working_space_index(""), std::nullopt);
}

}  // namespace
}  // namespace quib::color_lookup_checks_test
