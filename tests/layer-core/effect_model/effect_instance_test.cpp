/*
 * Tests how an effect instance gets its values. effect_with_defaults copies each parameter's
 * default into an instance that shares the program pointer. effect_with_values validates the
 * defaults and a key-to-value map, and fails as a whole on any bad entry. set_effect_value changes
 * one value in place: it clamps numbers into the range that ordered constraints leave open, forces
 * opaque colours to full alpha, and leaves the instance untouched when it refuses a value.
 * Programs are built in code from test-support parameters rather than parsed.
 */
#include "layer-core/effect_model/effect_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::effect_instance_test {
namespace {

using testing::number_parameter;
using testing::shared;
using testing::text_of;
using testing::value_of;

// Wraps an adjustment program with the given parameters and constraints in a shared const pointer,
// the form that instances keep.
EffectProgramRef program_of(std::vector<EffectParameter> parameters,
                            std::vector<EffectConstraint> constraints = {}) {
  EffectProgram program = testing::adjustment_program(std::move(parameters));
  program.constraints = shared(std::move(constraints));
  return std::make_shared<const EffectProgram>(std::move(program));
}

// The lower parameter must stay at or below the upper one minus gap.
EffectConstraint ordered(std::string_view lower, std::string_view upper, float gap) {
  return {SharedText(lower), SharedText(upper), gap};
}

// insert_or_assign means a later entry with the same key replaces an earlier one.
EffectValueMap map_of(std::vector<std::pair<std::string_view, EffectValue>> entries) {
  EffectValueMap map;
  for (auto& [key, value] : entries) map.insert_or_assign(SharedText(key), std::move(value));
  return map;
}

// Precondition: the value at index holds a float. get_if is dereferenced without a check.
float number_at(const EffectInstance& instance, std::size_t index) {
  return *instance.values[index].get_if<float>();
}

TEST(EffectInstance, DefaultsShareTheProgramAndCopyEachDefault) {
  EffectProgramRef program = program_of({number_parameter("a", 0, 1, 0.25f), testing::toggle_parameter("b", true)});
  // Values follow the program's parameter order. Index 0 is a and index 1 is b.
  EffectInstance instance = effect_with_defaults(program);
  EXPECT_EQ(instance.program, program);
  ASSERT_EQ(instance.values.size(), 2u);
  EXPECT_EQ(number_at(instance, 0), 0.25f);
  EXPECT_EQ(text_of(instance.values[1]), R"({"kind":"toggle","value":true})");

  // A program with no parameters gives an empty value list, both from the defaults and from an
  // empty map.
  EffectInstance empty = effect_with_defaults(program_of({}));
  EXPECT_TRUE(empty.values.empty());
  Result<EffectInstance> validated = effect_with_values(program_of({}), EffectValueMap());
  ASSERT_TRUE(validated.has_value()) << validated.error();
  EXPECT_TRUE(validated->values.empty());
}

TEST(EffectInstance, ValuesAreSetInByteOrderOfTheirKeys) {
  // "Zoom" sorts before "amount"; with "Zoom" held below "amount", setting "Zoom" first
  // clamps it to the default of "amount", 1, before "amount" becomes 3.
  EffectProgramRef program = program_of({number_parameter("amount", 0, 10, 1), number_parameter("Zoom", 0, 10, 0)},
                                        {ordered("Zoom", "amount", 0)});
  Result<EffectInstance> instance =
      effect_with_values(program, map_of({{"amount", EffectValue{3.0f}}, {"Zoom", EffectValue{5.0f}}}));
  ASSERT_TRUE(instance.has_value()) << instance.error();
  // Values are stored in parameter order, not key order, so amount is at index 0 and Zoom at index
  // 1.
  EXPECT_EQ(number_at(*instance, 0), 3.0f);
  EXPECT_EQ(number_at(*instance, 1), 1.0f);
}

// One unknown key, b, fails the call even though a is valid. A value of 2 lies outside a's range
// of 0 to 1, so it is refused.
TEST(EffectInstance, AnUnknownKeyOrAnInvalidValueFailsTheWholeInstance) {
  EffectProgramRef program = program_of({number_parameter("a", 0, 1, 0.5f)});
  EXPECT_EQ(effect_with_values(program, map_of({{"a", EffectValue{0.25f}}, {"b", EffectValue{0.25f}}})).error(),
            "Unknown effect parameter");
  EXPECT_EQ(effect_with_values(program, map_of({{"a", EffectValue{2.0f}}})).error(),
            "Invalid effect parameter value");
  // The defaults are validated with the values.
  EffectProgramRef broken = program_of({number_parameter("a", 0, 1, 0.5f), number_parameter("a", 0, 1, 0.5f)});
  // The map is empty, yet the call still fails because the program itself repeats the key a.
  EXPECT_EQ(effect_with_values(broken, EffectValueMap()).error(), "Duplicate effect parameter");
}

// The constraint requires a ≤ b − 1. With b at 5, setting a to 7 clamps it to 4, while 3 fits as
// given. Then, with a at 3, setting b to 0 clamps it up to a + 1, which is 4.
TEST(SetEffectValue, ClampsANumberIntoWhatItsConstraintsLeaveOpen) {
  EffectProgramRef program = program_of({number_parameter("a", 0, 10, 1), number_parameter("b", 0, 10, 5)},
                                        {ordered("a", "b", 1)});
  EffectInstance instance = effect_with_defaults(program);
  ASSERT_TRUE(set_effect_value(instance, "a", EffectValue{7.0f}).has_value());
  EXPECT_EQ(number_at(instance, 0), 4.0f);
  ASSERT_TRUE(set_effect_value(instance, "a", EffectValue{3.0f}).has_value());
  EXPECT_EQ(number_at(instance, 0), 3.0f);
  ASSERT_TRUE(set_effect_value(instance, "b", EffectValue{0.0f}).has_value());
  EXPECT_EQ(number_at(instance, 1), 4.0f);
}

TEST(SetEffectValue, BoundsRoundOutwardsToTheNextFloatThatKeepsTheGap) {
  // 1 - 2^-25 lies halfway between two floats; the bound is the lower one, 1 - 2^-24.
  const float gap = std::ldexp(1.0f, -25);
  EffectProgramRef program = program_of({number_parameter("a", 0, 2, 0), number_parameter("b", 0, 2, 1)},
                                        {ordered("a", "b", gap)});
  EffectInstance instance = effect_with_defaults(program);
  // b is 1, so a may be at most 1 − 2^-25. That value cannot be represented as a float, so the
  // bound rounds down to 1 − 2^-24.
  ASSERT_TRUE(set_effect_value(instance, "a", EffectValue{1.0f}).has_value());
  EXPECT_EQ(number_at(instance, 0), 1.0f - std::ldexp(1.0f, -24));
  ASSERT_TRUE(set_effect_value(instance, "a", EffectValue{1.0f}).has_value());
  // Above 1 the floats are 2^-23 apart: b stays at or above a + gap.
  instance.values[0] = EffectValue{1.0f};
  // The lower bound for b is 1 + 2^-25, which rounds up to the next float, 1 + 2^-23.
  ASSERT_TRUE(set_effect_value(instance, "b", EffectValue{0.5f}).has_value());
  EXPECT_EQ(number_at(instance, 1), 1.0f + std::ldexp(1.0f, -23));
}

TEST(SetEffectValue, RefusesConflictsAndLeavesTheInstanceUnchanged) {
  // The constraints require a ≤ b − 1 and c ≤ a − 1. Setting a to 5 would need a ≤ 4 because b is
  // 5, and a ≥ 6 because c is 5. No value meets both, so the call reports a conflict.
  EffectProgramRef program =
      program_of({number_parameter("a", 0, 10, 2), number_parameter("b", 0, 10, 5), number_parameter("c", 0, 10, 5)},
                 {ordered("a", "b", 1), ordered("c", "a", 1)});
  EffectInstance instance = effect_with_defaults(program);
  EXPECT_EQ(set_effect_value(instance, "a", EffectValue{5.0f}).error(), "Conflicting parameter constraints");
  EXPECT_EQ(set_effect_value(instance, "x", EffectValue{5.0f}).error(), "Unknown effect parameter");
  // A toggle value given to the number parameter b is refused.
  EXPECT_EQ(set_effect_value(instance, "b", EffectValue{true}).error(), "Invalid effect parameter value");
  // None of the three refused calls changed the stored values.
  EXPECT_EQ(number_at(instance, 0), 2.0f);
  EXPECT_EQ(number_at(instance, 1), 5.0f);

  EffectProgramRef mixed = program_of({number_parameter("a", 0, 10, 2), testing::toggle_parameter("t", false)},
                                      {ordered("a", "t", 0)});
  EffectInstance with_toggle = effect_with_defaults(mixed);
  // A constraint that names a toggle is refused when a is set, even though a itself is numeric.
  EXPECT_EQ(set_effect_value(with_toggle, "a", EffectValue{1.0f}).error(), "Ordered parameters must be numeric");
}

TEST(SetEffectValue, AnOpaqueColourBecomesFullyOpaque) {
  EffectParameter color = testing::color_parameter("color", testing::srgb(1, 1, 1));
  color.opaque = true;
  EffectInstance instance = effect_with_defaults(program_of({color}));
  // The colour's alpha of 0.3 is replaced by 1.0, while the colour channels are kept as given.
  ASSERT_TRUE(set_effect_value(instance, "color", EffectValue{testing::srgb(0.5f, 0.25f, 0, 0.3f)}).has_value());
  EXPECT_EQ(text_of(instance.values[0]),
            R"({"kind":"color","value":{"space":"Srgb","rgba":[0.5,0.25,0.0,1.0]}})");
}

TEST(SetEffectValue, ChecksTheColourLookupWithTheNewValueInPlace) {
  EffectProgram program = testing::adjustment_program(
      {testing::lut3d_parameter("resource"), testing::choice_parameter("color_space", {"srgb", "pro_photo"}, 0)});
  program.auxiliary = Lut3dAuxiliary{SharedText("resource"), SharedText("color_space")};
  auto table = std::make_shared<Lut3d>();
  table->descriptor = {2, {{{0, 0, 0}, {1, 1, 1}}}, SharedText("t"), {}};
  // Eight samples are one for each corner of a table of size 2 in three dimensions, since 2 × 2 ×
  // 2 = 8.
  table->samples = std::make_shared<const std::vector<Lut3dSample>>(8);
  table->range_mask = 0b0001;
  EffectInstance instance = effect_with_defaults(std::make_shared<const EffectProgram>(std::move(program)));
  // The table is accepted while color_space is still at its default choice, index 0.
  ASSERT_TRUE(set_effect_value(instance, "resource", EffectValue{Lut3dValue{table}}).has_value());
  // The check runs with the new choice in place. With this table's range mask, index 1 is refused.
  EXPECT_EQ(set_effect_value(instance, "color_space", EffectValue{ChoiceValue{1}}).error(),
            "Color lookup exceeds the selected color space range");
  // The refused call leaves the choice at index 0.
  EXPECT_EQ(instance.values[1].get_if<ChoiceValue>()->index, 0u);
}

}  // namespace
}  // namespace quib::effect_instance_test
