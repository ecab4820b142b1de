/*
 * Checks that each piece of an effect parameter reads from JSON and writes back in canonical form,
 * or is refused with an exact message. read_back ties a type to its reader and writer, and
 * expect_read_backs runs ReadBackCase rows of input text with either the expected output or the
 * expected error, some rows also giving where the error is expected. Parameters, kinds, mappings,
 * visibility conditions and constraints are read from objects or from positional arrays and
 * written back as objects in a fixed field order. The last test writes a parameter directly to
 * show that non-finite numbers come out as null.
 */
#include "layer-core/effect_model/effect_parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layer-core/effect_model/effect_visibility.h"
#include "layer-core/effect_parts/effect_constraint.h"
#include "layer-core/effect_parts/effect_option.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::parameter_json_test {
namespace {

using testing::kAtEnd;
using testing::read_back;
using testing::ReadBackCase;

// Each alias binds one type to its reader and writer, so a row names only the alias, the input and
// the expectation.
const auto parameter = read_back<EffectParameter, parse_effect_parameter, serialize_effect_parameter>;
const auto kind =
    read_back<EffectParameterKind, parse_effect_parameter_kind, serialize_effect_parameter_kind>;
const auto mapping = read_back<NumericMapping, parse_numeric_mapping, serialize_numeric_mapping>;
const auto option = read_back<EffectOption, read_effect_option, serialize_effect_option>;
const auto visibility =
    read_back<EffectVisibility, read_effect_visibility, serialize_effect_visibility>;
const auto constraint =
    read_back<EffectConstraint, read_effect_constraint, serialize_effect_constraint>;


// The members a parameter cannot omit: key, label, kind and default. It holds no braces so that
// rows can append further members.
constexpr char kMinimal[] =
    R"("key":"a","label":"A","kind":{"kind":"toggle"},"default":{"kind":"toggle","value":true})";
// What that minimal input writes back: each omitted field appears with its default, scalar
// dimension, opaque false, nulls for the optional fields and a linear mapping, in this fixed order
// whatever the input order.
constexpr char kMinimalWritten[] =
    R"({"dimension":"scalar","opaque":false,"key":"a","label":"A","section":null,"page":null,)"
    R"("visible_when":null,"soft_bounds":null,"mapping":{"type":"linear"},"kind":{"kind":"toggle"},)"
    R"("default":{"kind":"toggle","value":true}})";

// Places the given members after the minimal ones in a single object, so the appended member is
// the row's only fault.
std::string minimal_with(const std::string& member) {
  return std::string("{") + kMinimal + "," + member + "}";
}

// The variant list quoted for an unknown kind, in the order the reader gives it.
constexpr char kKinds[] =
    "one of `number`, `toggle`, `choice`, `color`, `curve`, `gradient`, `lut3d`, `texture`";

TEST(ParameterJson, ParametersAndTheirRefusals) {
  // An unknown member such as note is dropped, and explicit nulls for the optional fields read the
  // same as leaving them out. Reversed soft bounds are read without complaint, since range checks
  // happen elsewhere, and the dimension may also come as an object keyed by its name; variant
  // names are lower-case only. The array form lists the fields in written order: too few elements
  // is a length error, and an extra element gives trailing characters.
  testing::expect_read_backs({

        ReadBackCase{parameter, std::string("{") + kMinimal + "}", kMinimalWritten},
        ReadBackCase{parameter, minimal_with(R"("note":{"a":[1]})"), kMinimalWritten},
        ReadBackCase{parameter,
                     minimal_with(R"("section":null,"page":null,"visible_when":null,"soft_bounds":null)"),
                     kMinimalWritten},
        ReadBackCase{parameter,
                     R"({"label":"A","kind":{"kind":"toggle"},"key":"a"})", "missing field `default`"},
        ReadBackCase{parameter, R"({"label":"A","default":{"kind":"toggle","value":true}})",
                     "missing field `key`"},
        // Null is refused for the fields that are not optional; the last byte before the
        // closing brace is the null's.
        ReadBackCase{parameter, minimal_with(R"("dimension":null)"),
                     "invalid type: null, expected enum ParameterDimension", -1},
        ReadBackCase{parameter, minimal_with(R"("opaque":null)"),
                     "invalid type: null, expected a boolean", -1},
        ReadBackCase{parameter, minimal_with(R"("mapping":null)"),
                     "invalid type: null, expected internally tagged enum NumericMapping", -1},
        ReadBackCase{parameter, R"({"kind":null})",
                     "invalid type: null, expected internally tagged enum EffectParameterKind", 12},
        ReadBackCase{parameter, R"({"default":null})",
                     "invalid type: null, expected adjacently tagged enum EffectValue", 15},
        ReadBackCase{parameter, minimal_with(R"("soft_bounds":[1])"),
                     "invalid length 1, expected an array of length 2", -1},
        ReadBackCase{parameter, minimal_with(R"("soft_bounds":[1,2,3])"), "trailing characters",
                     -2},
        ReadBackCase{parameter, minimal_with(R"("soft_bounds":[1,0],"dimension":{"angle":null})"),
                     R"({"dimension":"angle","opaque":false,"key":"a","label":"A","section":null,)"
                     R"("page":null,"visible_when":null,"soft_bounds":[1.0,0.0],"mapping":{"type":"linear"},)"
                     R"("kind":{"kind":"toggle"},"default":{"kind":"toggle","value":true}})"},
        ReadBackCase{parameter, minimal_with(R"("dimension":"Angle")"),
                     "unknown variant `Angle`, expected one of `scalar`, `count`, `angle`, `time`, "
                     "`source_pixels`, `composition_pixels`, `normalized`",
                     -1},
        ReadBackCase{parameter, "[]",
                     "invalid length 2, expected struct EffectParameter with 11 elements"},
        ReadBackCase{parameter, R"(["scalar",false,"a","A"])",
                     "invalid length 9, expected struct EffectParameter with 11 elements"},
        ReadBackCase{parameter,
                     R"(["scalar",false,"a","A",null,null,null,null,{"type":"linear"},{"kind":"toggle"}])",
                     "invalid length 10, expected struct EffectParameter with 11 elements"},
        ReadBackCase{parameter,
                     R"(["scalar",false,"a","A",null,null,null,null,{"type":"linear"},{"kind":"toggle"},)"
                     R"({"kind":"toggle","value":true}])",
                     kMinimalWritten},
        ReadBackCase{parameter,
                     R"(["scalar",false,"a","A",null,null,null,null,{"type":"linear"},{"kind":"toggle"},)"
                     R"({"kind":"toggle","value":true},1])",
                     "trailing characters", -1}});
}

// A parameter kind is read whole before its fields are taken: its errors stand at its end.
TEST(ParameterJson, KindsAreReadWholeAndRefusedAtTheirEnd) {
  // Fields may come in any order and unknown ones are ignored, as the toggle carrying min and the
  // choice carrying x show. A min of 1e40 is too large for a float and is written back as null.
  // decimals must be an integer from 0 to 255, and a repeated field is refused. A choice needs its
  // options member, though an empty list reads. In array form the tag comes first and the
  // variant's fields follow in order: a number takes exactly five, a toggle none, and an empty
  // array has no tag.
  testing::expect_read_backs({

        ReadBackCase{kind, R"({"decimals":0,"kind":"number","max":256,"min":0,"step":1,"unit":"px"})",
                     R"({"kind":"number","min":0.0,"max":256.0,"step":1.0,"decimals":0,"unit":"px"})"},
        ReadBackCase{kind, R"({"kind":"number","min":1e40,"max":1,"step":1,"decimals":2,"unit":""})",
                     R"({"kind":"number","min":null,"max":1.0,"step":1.0,"decimals":2,"unit":""})"},
        ReadBackCase{kind, R"({"kind":"number","min":0,"max":1,"step":1,"decimals":0})",
                     "missing field `unit`"},
        ReadBackCase{kind, R"({"kind":"number","max":1,"step":1,"decimals":0})",
                     "missing field `min`"},
        ReadBackCase{kind, R"({"kind":"number","min":0,"max":1,"step":1,"decimals":256,"unit":""})",
                     "invalid value: integer `256`, expected u8"},
        ReadBackCase{kind, R"({"kind":"number","min":0,"max":1,"step":1,"decimals":-1,"unit":""})",
                     "invalid value: integer `-1`, expected u8"},
        ReadBackCase{kind, R"({"kind":"number","min":0,"max":1,"step":1,"decimals":2.5,"unit":""})",
                     "invalid type: floating point `2.5`, expected u8"},
        ReadBackCase{kind, R"({"kind":"number","min":0,"min":1,"max":1,"step":1,"decimals":2,"unit":""})",
                     "duplicate field `min`"},
        ReadBackCase{kind, R"({"min":0,"kind":"toggle"})", R"({"kind":"toggle"})"},
        ReadBackCase{kind, R"(["toggle"])", R"({"kind":"toggle"})"},
        ReadBackCase{kind, R"(["toggle",0])", "invalid length 1, expected 0 elements in sequence"},
        ReadBackCase{kind, R"(["number",0,100,1,0,"%"])",
                     R"({"kind":"number","min":0.0,"max":100.0,"step":1.0,"decimals":0,"unit":"%"})"},
        ReadBackCase{kind, R"(["number",0,100,1,0])",
                     "invalid length 4, expected struct variant EffectParameterKind::Number with 5 "
                     "elements"},
        ReadBackCase{kind, R"(["number",0,100,1,0,"%",2])",
                     "invalid length 6, expected 5 elements in sequence"},
        ReadBackCase{kind, R"(["choice"])",
                     "invalid length 0, expected struct variant EffectParameterKind::Choice with 1 "
                     "element"},
        ReadBackCase{kind, R"({"kind":"choice","options":["a",{"value":"b","label":"B"}],"x":1})",
                     R"({"kind":"choice","options":["a",{"value":"b","label":"B"}]})"},
        ReadBackCase{kind, R"({"kind":"choice","options":[]})", R"({"kind":"choice","options":[]})"},
        ReadBackCase{kind, R"({"kind":"choice"})", "missing field `options`"},
        ReadBackCase{kind, R"({"min":0})", "missing field `kind`"},
        ReadBackCase{kind, "[]", "missing field `kind`"},
        ReadBackCase{kind, R"({"kind":"toggle","kind":"toggle"})", "duplicate field `kind`"},
        ReadBackCase{kind, R"({"kind":"Number"})",
                     std::string("unknown variant `Number`, expected ") + kKinds},
        ReadBackCase{kind, R"({"kind":1})",
                     "invalid type: integer `1`, expected variant identifier"},
        ReadBackCase{kind, R"("toggle")",
                     "invalid type: string \"toggle\", expected internally tagged enum "
                     "EffectParameterKind"}});
}

TEST(ParameterJson, MappingsAndTheirRefusals) {
  // A linear mapping drops a stray exponent and writes none; power requires one, read as an
  // integer and written as a float, and log takes no fields. Type names must match in lower case,
  // and null is refused because a mapping is not optional.
  testing::expect_read_backs({

        ReadBackCase{mapping, R"({"type":"linear","exponent":2})", R"({"type":"linear"})"},
        ReadBackCase{mapping, R"({"exponent":1,"type":"power"})", R"({"type":"power","exponent":1.0})"},
        ReadBackCase{mapping, R"(["power",0.5])", R"({"type":"power","exponent":0.5})"},
        ReadBackCase{mapping, R"(["log"])", R"({"type":"log"})"},
        ReadBackCase{mapping, R"({"type":"power"})", "missing field `exponent`"},
        ReadBackCase{mapping, R"({"exponent":2})", "missing field `type`"},
        ReadBackCase{mapping, R"(["power"])",
                     "invalid length 0, expected struct variant NumericMapping::Power with 1 element"},
        ReadBackCase{mapping, R"({"type":"exp"})",
                     "unknown variant `exp`, expected one of `linear`, `log`, `power`"},
        ReadBackCase{mapping, "null",
                     "invalid type: null, expected internally tagged enum NumericMapping"}});
}

// Option input that is neither a plain string nor an object with exactly value and label gets this
// single message, whatever the form attempted.
constexpr char kNoOption[] = "data did not match any variant of untagged enum EffectOption";

TEST(ParameterJson, OptionsVisibilityConditionsAndConstraints) {
  // Options refuse unknown members, even inside a message label, while visibility conditions and
  // constraints drop them as parameters do. An option label may be a plain string or a message
  // object, and value is written before label. A constraint's gap is written as a float even when
  // read as an integer, and its array form needs exactly lower, upper and gap after the tag.
  testing::expect_read_backs({

        ReadBackCase{option, R"("keep")", R"("keep")"},
        ReadBackCase{option, R"({"label":"sRGB","value":"srgb"})", R"({"value":"srgb","label":"sRGB"})"},
        ReadBackCase{option, R"({"value":"keep","label":{"message":"resources-illustration-keep"}})",
                     R"({"value":"keep","label":{"message":"resources-illustration-keep"}})"},
        ReadBackCase{option, R"({"value":"srgb"})", kNoOption},
        ReadBackCase{option, R"({"value":"srgb","label":"sRGB","x":1})", kNoOption},
        ReadBackCase{option, R"({"value":"a","label":{"message":"k","x":1}})", kNoOption},
        ReadBackCase{option, R"(["srgb","sRGB"])", kNoOption},
        ReadBackCase{option, "5", kNoOption},
        ReadBackCase{option, "null", kNoOption},
        ReadBackCase{visibility, R"({"key":"colorize","value":{"kind":"toggle","value":true},"x":1})",
                     R"({"key":"colorize","value":{"kind":"toggle","value":true}})"},
        ReadBackCase{visibility, R"(["mode",{"kind":"choice","value":1}])",
                     R"({"key":"mode","value":{"kind":"choice","value":1}})"},
        ReadBackCase{visibility, R"({"key":"colorize"})", "missing field `value`"},
        ReadBackCase{visibility, R"(["colorize"])",
                     "invalid length 1, expected struct EffectVisibility with 2 elements"},
        ReadBackCase{visibility, "5", "invalid type: integer `5`, expected struct EffectVisibility"},
        ReadBackCase{constraint, R"({"gap":0.001,"kind":"ordered_numbers","lower":"black","upper":"white"})",
                     R"({"kind":"ordered_numbers","lower":"black","upper":"white","gap":0.001})"},
        ReadBackCase{constraint, R"(["ordered_numbers","a","b",1])",
                     R"({"kind":"ordered_numbers","lower":"a","upper":"b","gap":1.0})"},
        ReadBackCase{constraint, R"({"kind":"ordered","lower":"a","upper":"b","gap":1})",
                     "unknown variant `ordered`, expected `ordered_numbers`"},
        ReadBackCase{constraint, R"({"kind":"ordered_numbers","lower":"a","upper":"b"})",
                     "missing field `gap`"},
        ReadBackCase{constraint, R"({"lower":"a","upper":"b","gap":1})", "missing field `kind`"},
        ReadBackCase{constraint, R"({"kind":5,"lower":"a","upper":"b","gap":1})",
                     "invalid type: integer `5`, expected variant identifier"},
        ReadBackCase{constraint, R"(["ordered_numbers","a","b"])",
                     "invalid length 2, expected struct variant EffectConstraint::OrderedNumbers "
                     "with 3 elements"},
        ReadBackCase{constraint, R"(["ordered_numbers","a","b",1,2])",
                     "invalid length 4, expected 3 elements in sequence"},
        ReadBackCase{constraint, "null",
                     "invalid type: null, expected internally tagged enum EffectConstraint"}});
}

TEST(ParameterWrite, NonFiniteSoftBoundsAndExponentsAreWrittenAsNull) {
  // Infinite soft bounds and a NaN exponent have no JSON number form, so each is written as null.
  // The same output shows the number helper's defaults: a label equal to the key, step 0.01 and
  // two decimals.
  EffectParameter number = testing::number_parameter("x", 0, 1, 0.5f);
  number.soft_bounds = {{0.0, std::numeric_limits<double>::infinity()}};
  number.mapping = {NumericMapping::Type::Power, std::nan("")};
  EXPECT_EQ(testing::written(serialize_effect_parameter, number),
            R"({"dimension":"scalar","opaque":false,"key":"x","label":"x","section":null,)"
            R"("page":null,"visible_when":null,"soft_bounds":[0.0,null],)"
            R"("mapping":{"type":"power","exponent":null},)"
            R"("kind":{"kind":"number","min":0.0,"max":1.0,"step":0.01,"decimals":2,"unit":""},)"
            R"("default":{"kind":"number","value":0.5}})");
}

}  // namespace
}  // namespace quib::parameter_json_test
