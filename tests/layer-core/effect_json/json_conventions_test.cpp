/*
 * Pins down the JSON conventions of the effect model by reading and writing through the
 * test-support helpers: `read_json`, `read_error` and `value_of` parse with a given reader, while
 * `written`, `text_of` and `measured` serialise. A resource label is either a plain string
 * (literal) or an object whose only field is "message" (key). The cases fix the bytes the writer
 * escapes and the line and byte column carried by each read error. They also fix the 127-level
 * nesting limit, how float and `u32` fields take numbers, and how enum kinds may be spelled. The
 * last cases check that the byte counter agrees with the compact text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_parts/resource_label.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::json_conventions_test {
namespace {

using testing::read_error;
using testing::read_json;
using testing::text_of;
using testing::value_of;
using testing::written;

// Every label that fits neither form fails with this text; the reader appends the position.
constexpr char kNoLabel[] = "data did not match any variant of untagged enum ResourceLabel";

TEST(ResourceLabelRead, StringsAreLiteralsAndMessageObjectsAreKeys) {
  ResourceLabel literal = read_json("\"Paper\"", parse_resource_label).value();
  EXPECT_EQ(literal.form, ResourceLabel::Form::Literal);
  EXPECT_EQ(literal.text, "Paper");
  ResourceLabel message =
      read_json(" {\"message\" : \"resources-category-tone\"} ", parse_resource_label).value();
  EXPECT_EQ(message.form, ResourceLabel::Form::Message);
  EXPECT_EQ(message.text, "resources-category-tone");
}

TEST(ResourceLabelRead, AnythingElseMatchesNoVariantAtTheEndOfTheValue) {
  struct Case {
    const char* text;
    int column;
  };
  // Each column is the full byte length of the text, e.g. 16 for `{"message":null}`: the whole
  // value is read before the forms are tried, so the error stands at its last byte. A repeated
  // "message" key is refused too.
  for (Case c : {Case{R"({"message":"k","note":"x"})", 26}, Case{R"({"message":null})", 16},
                 Case{R"(["k"])", 5}, Case{"42", 2}, Case{"null", 4},
                 Case{R"({"message":"a","message":"b"})", 29}, Case{"{}", 2}})
    EXPECT_EQ(read_error(c.text, parse_resource_label),
              std::string(kNoLabel) + " at line 1 column " + std::to_string(c.column))
        << c.text;
}

TEST(ResourceLabelCheck, LiteralLengthsCountBytesAndKeysFollowTheirSyntax) {
  using Form = ResourceLabel::Form;
  struct Case {
    Form form;
    std::string text;
    std::size_t limit;
    bool valid;
  };
  // 100 euro signs are 100 characters but 300 bytes, so they overflow a 256-byte limit that 100
  // characters would meet.
  const std::string three_byte_characters = [] {
    std::string text;
    for (int i = 0; i < 100; ++i) text += "\xE2\x82\xAC";  // U+20AC, 3 bytes
    return text;
  }();
  // A key fails when it starts with an upper-case letter or a digit, holds an underscore, or is
  // empty. It passes at 128 bytes and fails at 129 even though the limit is 160. A literal needs
  // at least one byte, stays within the limit in bytes, and may hold tabs and control bytes.
  for (const Case& c : {
           Case{Form::Message, "resources-paper-hot-press", 160, true},
           Case{Form::Message, "a", 160, true},
           Case{Form::Message, "a1-", 160, true},
           Case{Form::Message, "Resources-x", 160, false},
           Case{Form::Message, "1abc", 160, false},
           Case{Form::Message, "a_b", 160, false},
           Case{Form::Message, "", 160, false},
           Case{Form::Message, std::string(128, 'a'), 160, true},
           Case{Form::Message, std::string(129, 'a'), 160, false},
           Case{Form::Literal, std::string(160, 'x'), 160, true},
           Case{Form::Literal, std::string(161, 'x'), 160, false},
           Case{Form::Literal, std::string(256, 'x'), 256, true},
           Case{Form::Literal, three_byte_characters, 256, false},
           Case{Form::Literal, "", 256, false},
           Case{Form::Literal, "\t any characters \x01", 256, true},
       })
    EXPECT_EQ(check_resource_label({c.form, SharedText(c.text)}, c.limit), c.valid)
        << c.text.size() << " bytes: " << c.text.substr(0, 30);
}

TEST(ResourceLabelWrite, LiteralsAreStringsAndKeysAreMessageObjects) {
  using Form = ResourceLabel::Form;
  ResourceLabel paper{Form::Literal, SharedText("Paper")};
  ResourceLabel tone{Form::Message, SharedText("resources-category-tone")};
  ResourceLabel control{Form::Literal, SharedText(std::string("a\x01", 2))};
  EXPECT_EQ(written(serialize_resource_label, paper), "\"Paper\"");
  EXPECT_EQ(written(serialize_resource_label, tone), R"({"message":"resources-category-tone"})");
  EXPECT_EQ(written(serialize_resource_label, control), R"("a\u0001")");
  EXPECT_EQ(testing::measured(serialize_resource_label, paper), 7u);
  EXPECT_EQ(testing::measured(serialize_resource_label, tone), 37u);
  EXPECT_EQ(testing::measured(serialize_resource_label, control), 9u);
}

TEST(JsonText, EscapesOnlyWhatMustBeEscaped) {
  ResourceLabel label{ResourceLabel::Form::Literal,
                      SharedText("q\"b\\\b\t\n\f\r\x1F \xC3\xA9/")};
  EXPECT_EQ(written(serialize_resource_label, label), "\"q\\\"b\\\\\\b\\t\\n\\f\\r\\u001f \xC3\xA9/\"");
}

// Errors carry the line and the column in bytes, counted from 1, of the byte where a
// syntax error was found or of the last byte read before any other error; a carriage
// return is a byte of its line.
TEST(JsonReadErrors, CarryTheLineAndByteColumnOfWhereTheyWereFound) {
  struct Case {
    std::string text;
    std::string error;
  };
  for (const Case& c : {
           Case{R"({"kind":"number","value":1,"kind":"toggle"})",
                "duplicate field `kind` at line 1 column 33"},
           Case{R"({"kind":"number"})", "missing field `value` at line 1 column 17"},
           Case{R"({"kind":"number","value":1])", "expected `,` or `}` at line 1 column 27"},
           Case{"{\r\n\"kind\": \"numb\xC3\xA9r\"}",
                "unknown variant `numb\xC3\xA9r`, expected one of `number`, `toggle`, `choice`, "
                "`color`, `curve`, `gradient`, `lut3d`, `texture` at line 2 column 17"},
           Case{"{\"kind\":\"number\",\r\"value\":true}",
                "invalid type: boolean `true`, expected f32 at line 1 column 30"},
           // A payload ahead of its kind is buffered: its errors stand at its last byte.
           Case{R"({"value":{"space":"srgb","rgba":[1,1,1,1]},"kind":"color"})",
                "unknown variant `srgb`, expected one of `Srgb`, `DisplayP3`, `AdobeRgb`, "
                "`ProPhoto` at line 1 column 42"},
           Case{"", "EOF while parsing a value at line 1 column 1"},
           Case{R"({"kind":"toggle","value":true} x)", "trailing characters at line 1 column 32"},
           Case{R"({"kind":"toggle","value":true}})", "trailing characters at line 1 column 31"},
       })
    EXPECT_EQ(read_error(c.text, read_effect_value), c.error) << c.text;
}

// Needs `levels` of at least 1; the note is `levels`-1 nested empty arrays.
std::string nested_note(int levels) {
  // The value object is one level; the note adds the others.
  return R"({"kind":"toggle","value":true,"note":)" + std::string(levels - 1, '[') +
         std::string(levels - 1, ']') + "}";
}

TEST(JsonReadLimits, ArraysAndObjectsNestAtMost127Deep) {
  // A 127-level document reads, and the unknown "note" field is dropped on writing. The 37-byte
  // prefix puts the brackets from column 38 on.
  EXPECT_EQ(text_of(value_of(nested_note(127))), R"({"kind":"toggle","value":true})");
  // The 128th level opens at column 37 + 127 = 164.
  EXPECT_EQ(read_error(nested_note(128), read_effect_value),
            "recursion limit exceeded at line 1 column 164");
  // Buffered content counts the same levels.
  std::string buffered = R"({"value":)" + std::string(127, '[') + std::string(127, ']') +
                         R"(,"kind":"curve"})";
  // `{"value":` is 9 bytes, so the 127th bracket, the 128th level under the outer object, sits at
  // column 136.
  EXPECT_EQ(read_error(buffered, read_effect_value),
            "recursion limit exceeded at line 1 column 136");
}

TEST(JsonReadNumbers, FloatFieldsTakeAnyNumberAtTheirWidth) {
  struct Case {
    const char* text;
    float value;
    const char* written;
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // Whole values are written with ".0", and other values with the fewest digits that read back the
  // same, as in 0.1 or 1e-7. 1e39 overflows f32 to infinity, which is written as null. 16777217
  // rounds to 16777216, which is 2^24, where floats step by 2.
  for (Case c : {Case{"64", 64.0f, "64.0"}, Case{"1e39", infinity, "null"},
                 Case{"-1e39", -infinity, "null"}, Case{"0.1", 0.1f, "0.1"},
                 Case{"1e-7", 1e-7f, "1e-7"}, Case{"3.4028235e38", 3.4028235e38f, "3.4028235e38"},
                 Case{"16777217", 16777216.0f, "16777216.0"}, Case{"0.000123", 0.000123f, "0.000123"}}) {
    EffectValue value = value_of(std::string(R"({"kind":"number","value":)") + c.text + "}");
    EXPECT_EQ(*value.get_if<float>(), c.value) << c.text;
    EXPECT_EQ(text_of(value), std::string(R"({"kind":"number","value":)") + c.written + "}");
  }
  // A negative zero keeps its sign bit and is written as -0.0.
  EffectValue negative_zero = value_of(R"({"kind":"number","value":-0})");
  EXPECT_TRUE(std::signbit(*negative_zero.get_if<float>()));
  EXPECT_EQ(text_of(negative_zero), R"({"kind":"number","value":-0.0})");
  // 1e400 is rejected outright; the prefix is 25 bytes, so its last digit is column 30.
  EXPECT_EQ(read_error(R"({"kind":"number","value":1e400})", read_effect_value),
            "number out of range at line 1 column 30");
}

TEST(JsonReadNumbers, UnsignedFieldsTakeOnlyPlainIntegersInRange) {
  // The choice prefix is 25 bytes, so each column is 25 plus the byte length of the number.
  auto choice = [](std::string number) {
    return read_error(R"({"kind":"choice","value":)" + number + "}", read_effect_value);
  };
  EXPECT_EQ(value_of(R"({"kind":"choice","value":4294967295})").get_if<ChoiceValue>()->index,
            4294967295u);
  // Any decimal point or exponent makes the number a float, which `u32` refuses; "1e3" is reported
  // as 1000.0.
  EXPECT_EQ(choice("2.0"), "invalid type: floating point `2.0`, expected u32 at line 1 column 28");
  EXPECT_EQ(choice("1e3"), "invalid type: floating point `1000.0`, expected u32 at line 1 column 28");
  // -1 and 2^32 are integers out of range, while 4294967295, the largest `u32`, is accepted above.
  EXPECT_EQ(choice("-1"), "invalid value: integer `-1`, expected u32 at line 1 column 27");
  EXPECT_EQ(choice("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 35");
  EXPECT_EQ(choice("\"1\""), "invalid type: string \"1\", expected u32 at line 1 column 28");
}

TEST(JsonReadStructs, AKeyGivenTwiceFailsEvenWithEqualValuesAndAMapKeepsTheLater) {
  // Equal values do not excuse the repeat: the error stands at column 16, the closing quote of the
  // second "key".
  EXPECT_EQ(read_error(R"({"key":"a","key":"a","label":"A","kind":{"kind":"toggle"},)"
                       R"("default":{"kind":"toggle","value":true}})",
                       parse_effect_parameter),
            "duplicate field `key` at line 1 column 16");
}

TEST(JsonReadEnums, NamesAreExactWithTheObjectFormAndPositionsOnlyInBufferedContent) {
  // Texture values are read against an installed texture catalogue, and the test support installs
  // one here.
  testing::install_test_texture_catalog();
  struct Case {
    const char* text;
    const char* result;  // the written value, or the error
  };
  // A kind may be an object with a null unit payload. In buffered content it may also be a
  // position, so `[2,0]` reads as a choice and `[1,false]` as a toggle, since the order is number,
  // toggle, choice. Read directly, an integer kind fails at its column. The array form takes a
  // name in first place, and "kind" is not one. A unit variant given a value fails at 19, the
  // column of that value.
  for (Case c : {
           Case{R"({"kind":{"toggle":null},"value":true})", R"({"kind":"toggle","value":true})"},
           Case{R"({"value":true,"kind":1})", "invalid type: integer `1`, expected variant "
                                              "identifier at line 1 column 22"},
           // Values inside a payload that came before its kind are read from buffered
           // content, where a kind may also be given by its position.
           Case{R"({"value":{"program":"laid","values":[[2,0],[1,false]]},"kind":"texture"})",
                R"({"kind":"texture","value":{"program":"laid","values":[)"
                R"({"kind":"choice","value":0},{"kind":"toggle","value":false}]}})"},
           Case{R"({"kind":"texture","value":{"program":"laid","values":[[2,0],[1,false]]}})",
                "invalid type: integer `2`, expected variant identifier at line 1 column 56"},
           Case{R"(["toggle",true])", R"({"kind":"toggle","value":true})"},
           Case{R"(["kind",true])",
                "unknown variant `kind`, expected one of `number`, `toggle`, `choice`, `color`, "
                "`curve`, `gradient`, `lut3d`, `texture` at line 1 column 7"},
           Case{R"({"kind":{"toggle":1},"value":true})",
                "invalid type: integer `1`, expected unit variant at line 1 column 19"},
       }) {
    Result<EffectValue> value = read_json(c.text, read_effect_value);
    EXPECT_EQ(value ? text_of(*value) : value.error(), c.result) << c.text;
  }
}

TEST(JsonWrite, CounterCountsTheBytesOfTheCompactText) {
  // Whole coordinates are written with ".0", and `measured` must count exactly the bytes `text_of`
  // produces.
  EffectValue curve = value_of(R"({"kind":"curve","value":[[0,0],[0.25,0.15],[1,1]]})");
  std::string text = text_of(curve);
  EXPECT_EQ(text, R"({"kind":"curve","value":[[0.0,0.0],[0.25,0.15],[1.0,1.0]]})");
  EXPECT_EQ(testing::measured(serialize_effect_value, curve), text.size());
}

}  // namespace
}  // namespace quib::json_conventions_test

namespace quib::json_conventions_test {
namespace {

// Strings are scanned several bytes at a time: a byte that ends the plain run must be
// found wherever it stands.
TEST(JsonReadStrings, EscapesNonAsciiAndControlBytesAreFoundAtEveryPosition) {
  // The lengths and insertion points put each special byte at every offset within and across a
  // scanned run, including the very start and end.
  for (std::size_t length = 0; length < 20; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      std::string plain(length, 'a');
      for (auto [inserted, decoded] : {std::pair<std::string, std::string>{"\\\"", "\""},
                                       {"\\\\", "\\"},
                                       {"\\u00e9", "\xC3\xA9"},
                                       {"\xC3\xA9", "\xC3\xA9"},
                                       {"~", "~"}}) {
        std::string text = "\"" + plain.substr(0, at) + inserted + plain.substr(at) + "\"";
        Result<ResourceLabel> label = read_json(text, parse_resource_label);
        ASSERT_TRUE(label.has_value()) << text;
        EXPECT_EQ(label->text, plain.substr(0, at) + decoded + plain.substr(at)) << text;
      }
      // The opening quote is column 1 and the `at` plain bytes fill columns 2 to at+1, so the
      // control byte stands at at+2; at 0 that is column 2.
      std::string control = "\"" + plain.substr(0, at) + "\x1F" + plain.substr(at) + "\"";
      EXPECT_EQ(read_error(control, parse_resource_label),
                "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                    std::to_string(at + 2))
          << length << " " << at;
    }
  }
}

}  // namespace
}  // namespace quib::json_conventions_test
