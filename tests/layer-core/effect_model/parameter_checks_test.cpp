/*
 * Runs check_parameter_value over tables of cases, each pairing a parameter and a value with
 * either the exact error text expected or acceptance. expect_cases turns the returned Status into
 * "accepted" or its error string, so one EXPECT_EQ covers both outcomes and names the row on
 * failure. Parameters come from the shared test helpers and are altered through changed, which
 * edits a copy, so each row starts from an untouched base. A last test checks resolve_ordered_pair
 * and number_in_range.
 */
#include "layer-core/effect_model/parameter_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::parameter_checks_test {
namespace {

using testing::choice_parameter;
using testing::color_parameter;
using testing::number_parameter;
using testing::srgb;
using testing::toggle_parameter;
using testing::value_of;

// Non-finite inputs; the rows below expect an infinite minimum, infinite soft bounds, an infinite
// colour component and a NaN number all to be refused.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Exact error texts, compared with result.error() as whole strings; each names the check that
// refused the row, so changing a message or the order of checks shows up here.
constexpr char kMetadata[] = "Invalid effect parameter metadata";
constexpr char kPresentation[] = "Invalid numeric effect presentation";
constexpr char kNonnumeric[] = "Numeric presentation on nonnumeric effect parameter";
constexpr char kValue[] = "Invalid effect parameter value";

// One row of a table; name is only streamed into the failure output to say which row broke.
struct Case {
  const char* name;
  EffectParameter parameter;
  EffectValue value;
  const char* message;  // nothing when the value is accepted
};

// Each row is checked with EXPECT_EQ, so one failing row does not stop the others. A Status that
// tests true maps to "accepted", as does a null message, so success on both sides compares equal.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Status result = check_parameter_value(c.parameter, c.value);
    EXPECT_EQ(result ? "accepted" : result.error(), c.message ? c.message : "accepted") << c.name;
  }
}

// The parameter is taken by value, so the lambda edits and returns a copy and the caller's base
// stays as built; rows can share a base helper without affecting each other.
EffectParameter changed(EffectParameter parameter, const std::function<void(EffectParameter&)>& change) {
  change(parameter);
  return parameter;
}

// A number on [0, 1] with default 0.5; the range rows rely on 0 and 1 being the exact edges.
EffectParameter unit_number() { return number_parameter("x", 0, 1, 0.5f); }

// std::get throws std::bad_variant_access if the kind holds another alternative, so call this only
// on number parameters.
NumberParameterKind& number_kind(EffectParameter& parameter) {
  return std::get<NumberParameterKind>(parameter.kind);
}

// A 128-byte key passes and a 129-byte one fails. The 129-byte row also gives a toggle value to a
// number parameter, yet expects kMetadata rather than kValue, so metadata is checked before the
// value. Empty keys, empty or 257-byte literal labels, and message keys such as "1-label" or
// "Section" are refused.
TEST(CheckParameterValue, MetadataComesFirst) {
  using Form = ResourceLabel::Form;
  expect_cases({
      {"a valid number", unit_number(), EffectValue{0.5f}, nullptr},
      {"a key of 128 bytes",
       changed(unit_number(), [](auto& p) { p.key = SharedText(std::string(128, 'k')); }),
       EffectValue{0.5f}, nullptr},
      {"a key of 129 bytes, even with a bad value",
       changed(unit_number(), [](auto& p) { p.key = SharedText(std::string(129, 'k')); }),
       EffectValue{true}, kMetadata},
      {"an empty key", changed(unit_number(), [](auto& p) { p.key = SharedText(); }), EffectValue{0.5f},
       kMetadata},
      {"an empty literal label",
       changed(unit_number(), [](auto& p) { p.label = {Form::Literal, SharedText()}; }), EffectValue{0.5f},
       kMetadata},
      {"a literal label of 257 bytes",
       changed(unit_number(), [](auto& p) { p.label = {Form::Literal, SharedText(std::string(257, 'l'))}; }),
       EffectValue{0.5f}, kMetadata},
      {"a message label beginning with a digit",
       changed(unit_number(), [](auto& p) { p.label = {Form::Message, SharedText("1-label")}; }),
       EffectValue{0.5f}, kMetadata},
      {"a section with an upper-case key",
       changed(unit_number(), [](auto& p) { p.section = ResourceLabel{Form::Message, SharedText("Section")}; }),
       EffectValue{0.5f}, kMetadata},
  });
}

// mapped builds a number on [min, 10] with default 1 and sets its mapping. A log mapping passes
// from a minimum of 0.1 and fails from 0; power exponents 0.125 and 8 pass while 0.12, 8.5 and NaN
// fail, so accepted exponents lie within [0.125, 8].
TEST(CheckParameterValue, NumericPresentationBelongsToNumbers) {
  auto mapped = [](NumericMapping::Type type, double exponent, float min) {
    EffectParameter parameter = number_parameter("x", min, 10, 1);
    parameter.mapping = {type, exponent};
    return parameter;
  };
  // Puts soft bounds on a number whose hard range is [0, 10]; the rows expect them ordered, finite
  // and inside that range.
  auto bounded = [](double low, double high) {
    return changed(number_parameter("x", 0, 10, 1), [&](auto& p) { p.soft_bounds = {{low, high}}; });
  };
  using Type = NumericMapping::Type;
  // Soft bounds on a toggle or a power mapping on a choice give kNonnumeric, while an unaltered
  // choice passes. Opaque and Count have their own messages, asking for a colour and a number
  // parameter respectively.
  expect_cases({
      {"log above 0", mapped(Type::Log, 0, 0.1f), EffectValue{1.0f}, nullptr},
      {"log from 0", mapped(Type::Log, 0, 0), EffectValue{1.0f}, kPresentation},
      {"power 0.125", mapped(Type::Power, 0.125, 0), EffectValue{1.0f}, nullptr},
      {"power 8", mapped(Type::Power, 8, 0), EffectValue{1.0f}, nullptr},
      {"power 0.12", mapped(Type::Power, 0.12, 0), EffectValue{1.0f}, kPresentation},
      {"power 8.5", mapped(Type::Power, 8.5, 0), EffectValue{1.0f}, kPresentation},
      {"power NaN", mapped(Type::Power, std::nan(""), 0), EffectValue{1.0f}, kPresentation},
      {"soft bounds [0, 10]", bounded(0, 10), EffectValue{1.0f}, nullptr},
      {"soft bounds reversed", bounded(2, 1), EffectValue{1.0f}, kPresentation},
      {"soft bounds above the maximum", bounded(0, 10.5), EffectValue{1.0f}, kPresentation},
      {"soft bounds below the minimum", bounded(-0.5, 1), EffectValue{1.0f}, kPresentation},
      {"infinite soft bounds", bounded(0, std::numeric_limits<double>::infinity()), EffectValue{1.0f},
       kPresentation},
      {"a toggle with soft bounds",
       changed(toggle_parameter("t", true), [](auto& p) { p.soft_bounds = {{0.0, 1.0}}; }), EffectValue{true},
       kNonnumeric},
      {"a choice mapped by a power",
       changed(choice_parameter("c", {"a"}, 0), [](auto& p) { p.mapping = {Type::Power, 2}; }),
       EffectValue{ChoiceValue{0}}, kNonnumeric},
      {"a choice mapped linearly", choice_parameter("c", {"a"}, 0), EffectValue{ChoiceValue{0}}, nullptr},
      {"an opaque number", changed(unit_number(), [](auto& p) { p.opaque = true; }), EffectValue{0.5f},
       "Opaque requires a color parameter"},
      {"a counted toggle",
       changed(toggle_parameter("t", true), [](auto& p) { p.dimension = ParameterDimension::Count; }),
       EffectValue{true}, "Count requires a number parameter"},
  });
}

// Builds a number on [min, max] with its default at min, then sets the dimension, so only the
// dimension differs from the plain range rows.
TEST(CheckParameterValue, NumbersStayInTheirRange) {
  auto with_dimension = [](ParameterDimension dimension, float min, float max) {
    return changed(number_parameter("x", min, max, min),
                   [&](auto& p) { p.dimension = dimension; });
  };
  using Dimension = ParameterDimension;
  // Faults in the number kind itself, such as step 0, 7 decimals, an infinite minimum or max below
  // min, are reported as kValue. Pixel dimensions accept values beyond the hard range: composition
  // pixels on [1, 50] take 0 and 65536 but not -0.5 or 65537, and source pixels on [-1, 50] take
  // -65536 but not -65537, though a minimum of -70000 admits -70000. Scalar keeps to [1, 50].
  // Count needs whole values and a whole minimum.
  expect_cases({
      {"the minimum", unit_number(), EffectValue{0.0f}, nullptr},
      {"the maximum", unit_number(), EffectValue{1.0f}, nullptr},
      {"-0", unit_number(), EffectValue{-0.0f}, nullptr},
      {"above the maximum", unit_number(), EffectValue{1.0001f}, kValue},
      {"NaN", unit_number(), EffectValue{kNaN}, kValue},
      {"a toggle value", unit_number(), EffectValue{true}, kValue},
      {"step 0", changed(unit_number(), [](auto& p) { number_kind(p).step = 0; }), EffectValue{0.5f}, kValue},
      {"decimals 6", changed(unit_number(), [](auto& p) { number_kind(p).decimals = 6; }), EffectValue{0.5f},
       nullptr},
      {"decimals 7", changed(unit_number(), [](auto& p) { number_kind(p).decimals = 7; }), EffectValue{0.5f},
       kValue},
      {"an infinite minimum", changed(unit_number(), [](auto& p) { number_kind(p).min = -kInfinity; }),
       EffectValue{0.5f}, kValue},
      {"the maximum below the minimum",
       changed(unit_number(), [](auto& p) { number_kind(p).max = -1; }), EffectValue{0.5f}, kValue},
      {"composition pixels: 0", with_dimension(Dimension::CompositionPixels, 1, 50), EffectValue{0.0f}, nullptr},
      {"composition pixels: 65536", with_dimension(Dimension::CompositionPixels, 1, 50), EffectValue{65536.0f},
       nullptr},
      {"composition pixels: -0.5", with_dimension(Dimension::CompositionPixels, 1, 50), EffectValue{-0.5f},
       kValue},
      {"composition pixels: 65537", with_dimension(Dimension::CompositionPixels, 1, 50), EffectValue{65537.0f},
       kValue},
      {"source pixels: -65536", with_dimension(Dimension::SourcePixels, -1, 50), EffectValue{-65536.0f},
       nullptr},
      {"source pixels: -65537", with_dimension(Dimension::SourcePixels, -1, 50), EffectValue{-65537.0f},
       kValue},
      {"source pixels: -70000 with a lower minimum", with_dimension(Dimension::SourcePixels, -70000, 50),
       EffectValue{-70000.0f}, nullptr},
      {"scalar: 0", with_dimension(Dimension::Scalar, 1, 50), EffectValue{0.0f}, kValue},
      {"scalar: 65536", with_dimension(Dimension::Scalar, 1, 50), EffectValue{65536.0f}, kValue},
      {"count: 2", with_dimension(Dimension::Count, 0, 10), EffectValue{2.0f}, nullptr},
      {"count: 2.5", with_dimension(Dimension::Count, 0, 10), EffectValue{2.5f}, kValue},
      {"count from 0.5", with_dimension(Dimension::Count, 0.5f, 10), EffectValue{2.0f}, kValue},
  });
}

// Starts from a one-option choice whose value index is 0 and replaces the whole option list, so
// rows vary only the options.
EffectParameter choice_of(std::vector<EffectOption> options) {
  EffectParameter parameter = choice_parameter("c", {"a"}, 0);
  std::get<ChoiceParameterKind>(parameter.kind).options = SharedArray<EffectOption>(std::move(options));
  return parameter;
}

std::vector<EffectOption> plain_options(std::size_t count) {
  std::vector<EffectOption> options;
  for (std::size_t i = 0; i < count; ++i) options.emplace_back(SharedText("o" + std::to_string(i)));
  return options;
}

// labeled builds an option carrying both a value and a label, to set against the plain string
// form.
TEST(CheckParameterValue, ChoicesIndexValidOptions) {
  auto labeled = [](std::string_view value, ResourceLabel label) {
    return EffectOption(LabeledOption{SharedText(value), std::move(label)});
  };
  using Form = ResourceLabel::Form;
  // ChoiceValue is a zero-based index: with three options 2 passes and 3 fails. 256 options pass
  // and 257 fail. A value repeated once plain and once labelled still counts as a repeat, and an
  // empty value, a 257-byte value or a message label key "A" is refused.
  expect_cases({
      {"the last option", choice_of(plain_options(3)), EffectValue{ChoiceValue{2}}, nullptr},
      {"the option count", choice_of(plain_options(3)), EffectValue{ChoiceValue{3}}, kValue},
      {"256 options", choice_of(plain_options(256)), EffectValue{ChoiceValue{0}}, nullptr},
      {"257 options", choice_of(plain_options(257)), EffectValue{ChoiceValue{0}}, kValue},
      {"a repeated value, labelled once",
       choice_of({EffectOption(SharedText("a")), labeled("a", {Form::Literal, SharedText("A")})}),
       EffectValue{ChoiceValue{0}}, kValue},
      {"an empty value", choice_of({EffectOption(SharedText(""))}), EffectValue{ChoiceValue{0}}, kValue},
      {"a value of 257 bytes", choice_of({EffectOption(SharedText(std::string(257, 'v')))}),
       EffectValue{ChoiceValue{0}}, kValue},
      {"an invalid label", choice_of({labeled("a", {Form::Message, SharedText("A")})}),
       EffectValue{ChoiceValue{0}}, kValue},
  });
}

TEST(CheckParameterValue, ColoursCurvesAndStructuredValues) {
  testing::install_test_texture_catalog();
  EffectParameter color = color_parameter("c", srgb(1, 1, 1));
  // The curve starts from the number helper and has its kind and default replaced; gradient and
  // texture are copies of it with only the kind changed, so they keep the curve's default.
  EffectParameter curve = testing::number_parameter("k", 0, 1, 0);
  curve.kind = CurveParameterKind{};
  curve.default_value = value_of(R"(["curve",[[0,0],[1,1]]])");
  EffectParameter gradient = curve;
  gradient.kind = GradientParameterKind{};
  EffectParameter lookup = testing::lut3d_parameter("l");
  EffectParameter texture = curve;
  texture.kind = TextureParameterKind{};
  // Builds count points with y 0 and x evenly spaced from 0 to 1; for count 3 the x values are 0,
  // 0.5 and 1. Used only with two or more points, since count - 1 divides.
  auto points = [](std::size_t count) {
    std::string text = R"(["curve",[)";
    for (std::size_t i = 0; i < count; ++i)
      text += (i ? "," : "") + std::string("[") + std::to_string(double(i) / double(count - 1)) + ",0]";
    return value_of(text + "]]");
  };
  // linear adds a linear_rgb of white to sRGB white; disagreeing sets its first channel to 0.5,
  // and that mismatch is expected to be refused.
  RgbColor linear = srgb(1, 1, 1);
  linear.linear_rgb = {{1, 1, 1}};
  RgbColor disagreeing = linear;
  disagreeing.linear_rgb = {{0.5f, 1, 1}};
  // The table read from JSON carries no samples and is expected to be refused; usable_lookup
  // copies it and attaches 8 samples, the 2 × 2 × 2 entries of a size-2 table, plus a range mask,
  // and is accepted.
  auto stored_lookup = std::make_shared<Lut3d>(
      *value_of(R"(["lut3d",{"size":2,"domain":[[0,0,0],[1,1,1]],"title":"t","digest":)"
                R"([0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}])")
           .get_if<Lut3dValue>()
           ->table);
  auto usable_lookup = std::make_shared<Lut3d>(*stored_lookup);
  usable_lookup->samples = std::make_shared<const std::vector<Lut3dSample>>(8);
  usable_lookup->range_mask = 0b0001;
  // Curves take from 2 to 32 points; a first x of 0.001 or a last x of 0.999 is refused while -0
  // is accepted, and equal x values or a y of 1.5 fail. A gradient of one stop fails. An empty
  // Lut3dValue or TextureValue passes, and a colour given to a curve is a value error.
  expect_cases({
      {"a colour", color, EffectValue{srgb(0.2f, 0.4f, 0.6f, 0.5f)}, nullptr},
      {"a colour with a matching linear value", color, EffectValue{linear}, nullptr},
      {"a colour with a disagreeing linear value", color, EffectValue{disagreeing}, kValue},
      {"alpha 1.5", color, EffectValue{srgb(1, 1, 1, 1.5f)}, kValue},
      {"an infinite component", color, EffectValue{srgb(kInfinity, 1, 1)}, kValue},
      {"two points", curve, points(2), nullptr},
      {"32 points", curve, points(32), nullptr},
      {"one point", curve, value_of(R"(["curve",[[0,0]]])"), kValue},
      {"33 points", curve, points(33), kValue},
      {"first x 0.001", curve, value_of(R"(["curve",[[0.001,0],[1,1]]])"), kValue},
      {"last x 0.999", curve, value_of(R"(["curve",[[0,0],[0.999,1]]])"), kValue},
      {"first x -0", curve, value_of(R"(["curve",[[-0,0],[1,1]]])"), nullptr},
      {"two equal x", curve, value_of(R"(["curve",[[0,0],[0.5,0],[0.5,1],[1,1]]])"), kValue},
      {"y 1.5", curve, value_of(R"(["curve",[[0,0],[1,1.5]]])"), kValue},
      {"a valid gradient", gradient,
       EffectValue{GradientDefinition{{{0, srgb(0, 0, 0)}, {1, srgb(1, 1, 1)}}, GradientInterpolation::Oklab}},
       nullptr},
      {"a gradient of one stop", gradient,
       EffectValue{GradientDefinition{{{0, srgb(0, 0, 0)}}, GradientInterpolation::Oklab}}, kValue},
      {"no lookup table", lookup, EffectValue{Lut3dValue{}}, nullptr},
      {"a table as read", lookup, EffectValue{Lut3dValue{stored_lookup}}, kValue},
      {"a table with samples", lookup, EffectValue{Lut3dValue{usable_lookup}}, nullptr},
      {"no paper", texture, EffectValue{TextureValue{}}, nullptr},
      {"the drawing texture", texture, value_of(R"(["texture",{"program":"drawing"}])"), nullptr},
      {"a colour for a curve", curve, EffectValue{srgb(1, 1, 1)}, kValue},
  });
}

// resolve_ordered_pair returns the indices of the first parameter with each key, so the repeated
// "a" at index 2 is never picked. An unknown key on either side, or the same key twice, is an
// error with its own message.
TEST(ParameterCheckHelpers, OrderedPairsResolveTheFirstParameterOfEachKey) {
  std::vector<EffectParameter> parameters = {number_parameter("a", 0, 1, 0), number_parameter("b", 0, 1, 0),
                                             number_parameter("a", 0, 1, 0)};
  using Pair = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(resolve_ordered_pair(parameters, "a", "b").value(), Pair(0, 1));
  EXPECT_EQ(resolve_ordered_pair(parameters, "b", "a").value(), Pair(1, 0));
  EXPECT_EQ(resolve_ordered_pair(parameters, "a", "c").error(), "Unknown constrained parameter");
  EXPECT_EQ(resolve_ordered_pair(parameters, "c", "a").error(), "Unknown constrained parameter");
  EXPECT_EQ(resolve_ordered_pair(parameters, "a", "a").error(), "A parameter cannot constrain itself");
  // number_in_range answers false for a toggle rather than throwing.
  EXPECT_FALSE(number_in_range(toggle_parameter("t", true), 0));
}

}  // namespace
}  // namespace quib::parameter_checks_test
