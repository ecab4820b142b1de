/*
 * Tests EffectValue JSON by round trip. Each case reads a text with read_effect_value, then
 * compares either the compact text written back or the reader's error with its line and column.
 * The cases cover the tagged-object and two-element array envelopes and each kind's payload. They
 * also cover the lut3d descriptor object and texture sources resolved against the test catalogue,
 * which expect_read_backs installs before each run. Separate tests check how non-finite numbers
 * and a default gradient are written.
 */
#include "layer-core/effect_model/effect_value.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::effect_value_test {
namespace {

using testing::read_error;
using testing::read_json;
using testing::text_of;
using testing::value_of;

// Unlike testing::ReadBackCase, the expected error here includes its position, written out in
// full.
struct ReadCase {
  std::string text;
  // The value written back, or the error of the read.
  std::string result;
};

// A success is written back with text_of. Normalisation such as field order, dropped unknown
// fields and 16 becoming 16.0 therefore shows in the compared result.
std::string read_back(const std::string& text) {
  Result<EffectValue> value = read_json(text, read_effect_value);
  return value ? text_of(*value) : value.error();
}

// The tail of each unknown-variant message, listing the eight kinds in the order the reader
// reports them.
constexpr char kKinds[] =
    "one of `number`, `toggle`, `choice`, `color`, `curve`, `gradient`, `lut3d`, `texture`";

// Texture payloads name programs that the reader resolves through the installed catalogue, so
// installation comes before any case is read.
void expect_read_backs(const std::vector<ReadCase>& cases) {
  testing::install_test_texture_catalog();
  for (const ReadCase& c : cases) EXPECT_EQ(read_back(c.text), c.result) << c.text;
}

// Field order in the object form does not matter, and the writer puts kind first. A missing value
// for lut3d or texture reads as null, and an unknown field such as note is dropped. Kind names are
// case-sensitive. A duplicate is reported at the second key: column 37 is the closing quote of the
// second "value".
TEST(EffectValueRead, EnvelopeFormsAndTheirRefusals) {
  expect_read_backs({

        ReadCase{R"({"value":2,"kind":"choice"})", R"({"kind":"choice","value":2})"},
        ReadCase{R"({"kind":"lut3d"})", R"({"kind":"lut3d","value":null})"},
        ReadCase{R"({"kind":"texture"})", R"({"kind":"texture","value":null})"},
        ReadCase{R"({"kind":"texture","value":null})", R"({"kind":"texture","value":null})"},
        ReadCase{R"({"kind":"number","value":16})", R"({"kind":"number","value":16.0})"},
        ReadCase{R"({"kind":"toggle","value":true,"note":"x"})", R"({"kind":"toggle","value":true})"},
        ReadCase{R"(["number",0.5])", R"({"kind":"number","value":0.5})"},
        ReadCase{R"({"value":1})", "missing field `kind` at line 1 column 11"},
        ReadCase{R"({"kind":"Number","value":1})",
                 std::string("unknown variant `Number`, expected ") + kKinds + " at line 1 column 16"},
        ReadCase{R"({"kind":"image","value":{}})",
                 std::string("unknown variant `image`, expected ") + kKinds + " at line 1 column 15"},
        ReadCase{R"({"kind":"toggle","value":true,"value":false})",
                 "duplicate field `value` at line 1 column 37"},
        ReadCase{R"({"value":1,"value":2,"kind":"number"})",
                 "duplicate field `value` at line 1 column 18"},
        ReadCase{R"({"kind":"toggle","value":null})",
                 "invalid type: null, expected a boolean at line 1 column 29"},
        ReadCase{R"(["lut3d"])",
                 "invalid length 1, expected adjacently tagged enum EffectValue at line 1 column 9"},
        ReadCase{"[]",
                 "invalid length 0, expected adjacently tagged enum EffectValue at line 1 column 2"},
        ReadCase{R"(["toggle",true,1])", "trailing characters at line 1 column 16"},
        ReadCase{"true",
                 "invalid type: boolean `true`, expected adjacently tagged enum EffectValue at line "
                 "1 column 4"}});
}

// A curve point is a two-element array, so a third number is refused at that number, column 31.
// Colour space names must match case. A null linear_rgb is dropped on writing, while a given one
// is kept. The array form of a colour lists space, rgba and linear_rgb in that order.
TEST(EffectValueRead, CurvesColoursAndTheirRefusals) {
  expect_read_backs({

        ReadCase{R"({"kind":"curve","value":[]})", R"({"kind":"curve","value":[]})"},
        ReadCase{R"({"kind":"curve","value":[[0,0,1]]})", "trailing characters at line 1 column 31"},
        ReadCase{R"({"kind":"curve","value":[[0]]})",
                 "invalid length 1, expected an array of length 2 at line 1 column 28"},
        ReadCase{R"({"kind":"color","value":{"space":"srgb","rgba":[1,1,1,1]}})",
                 "unknown variant `srgb`, expected one of `Srgb`, `DisplayP3`, `AdobeRgb`, "
                 "`ProPhoto` at line 1 column 39"},
        ReadCase{R"({"kind":"color","value":{"space":"Srgb","rgba":[1,1,1]}})",
                 "invalid length 3, expected an array of length 4 at line 1 column 54"},
        ReadCase{R"({"kind":"color","value":{"space":"Srgb","rgba":[1,1,1,1],"linear_rgb":null}})",
                 R"({"kind":"color","value":{"space":"Srgb","rgba":[1.0,1.0,1.0,1.0]}})"},
        ReadCase{R"({"kind":"color","value":["ProPhoto",[1,0.5,0,1],[1,0.25,0]]})",
                 R"({"kind":"color","value":{"space":"ProPhoto","rgba":[1.0,0.5,0.0,1.0],)"
                 R"("linear_rgb":[1.0,0.25,0.0]}})"},
        ReadCase{R"({"kind":"color","value":["Srgb"]})",
                 "invalid length 1, expected struct RgbColor with 3 elements at line 1 column 32"},
        ReadCase{R"({"kind":"color","value":{"rgba":[1,1,1,1]}})",
                 "missing field `space` at line 1 column 42"},
        ReadCase{R"({"kind":"color","value":"white"})",
                 "invalid type: string \"white\", expected struct RgbColor at line 1 column 31"}});
}

// Interpolation names are case-sensitive and may also be a single-key object with a null payload.
// An unknown field such as angle is dropped. The array form gives stops and then interpolation,
// and each stop may be a position-colour pair or an object.
TEST(EffectValueRead, GradientsAndTheirRefusals) {
  expect_read_backs({

        ReadCase{R"({"kind":"gradient","value":null})",
                 "invalid type: null, expected struct GradientDefinition at line 1 column 31"},
        ReadCase{R"({"kind":"gradient","value":{"stops":[]}})",
                 "missing field `interpolation` at line 1 column 39"},
        ReadCase{R"({"kind":"gradient","value":{"stops":[],"interpolation":"oklab"}})",
                 "unknown variant `oklab`, expected one of `LinearRgb`, `Oklab`, `Classic` at "
                 "line 1 column 62"},
        ReadCase{R"({"kind":"gradient","value":{"stops":[],"interpolation":{"Oklab":null},"angle":3}})",
                 R"({"kind":"gradient","value":{"stops":[],"interpolation":"Oklab"}})"},
        // Order and count of the stops are left to the gradient check.
        ReadCase{R"({"kind":"gradient","value":[[[0.5,{"space":"Srgb","rgba":[0,0,0,1]}],)"
                 R"({"color":{"space":"Srgb","rgba":[1,1,1,1]},"position":0.25}],"Classic"]})",
                 R"({"kind":"gradient","value":{"stops":[)"
                 R"({"position":0.5,"color":{"space":"Srgb","rgba":[0.0,0.0,0.0,1.0]}},)"
                 R"({"position":0.25,"color":{"space":"Srgb","rgba":[1.0,1.0,1.0,1.0]}}],)"
                 R"("interpolation":"Classic"}})"}});
}

TEST(EffectValueRead, TextureSourceShapesAndTheirRefusals) {
  expect_read_backs({

        ReadCase{R"({"kind":"texture","value":{"program":"drawing","preset":"hot_press"}})",
                 "unknown field `preset`, expected `program` or `values` at line 1 column 55"},
        ReadCase{R"({"kind":"texture","value":{"program":"drawing","program":"drawing"}})",
                 "duplicate field `program` at line 1 column 56"},
        ReadCase{R"({"kind":"texture","value":{"program":"Drawing"}})",
                 "Unknown texture program at line 1 column 47"},
        ReadCase{R"({"kind":"texture","value":{"values":[]}})",
                 "missing field `program` at line 1 column 39"}});
}

// Builds a JSON array of count integers 0, 1, … with the last one replaced by last. For example,
// digest_text(3, 9) gives [0,1,9]. This makes digests of the right or wrong length, or with an
// out-of-range byte.
std::string digest_text(int count, int last) {
  std::string text = "[";
  for (int i = 0; i < count; ++i)
    text += (i ? "," : "") + std::to_string(i + 1 == count ? last : i);
  return text + "]";
}

// members is the inside of the lut3d payload object, without its braces.
std::string lookup_value(const std::string& members) {
  return R"({"kind":"lut3d","value":{)" + members + "}}";
}

// The lookup object is read whole first, so its errors stand at its closing brace.
std::string at_lookup_end(const std::string& text, const std::string& message) {
  // With columns counted from 1, the last byte at column size is the envelope's brace. size - 1 is
  // therefore the lookup object's own closing brace.
  return message + " at line 1 column " + std::to_string(text.size() - 1);
}

TEST(Lut3dRead, ReadsTheFourDescriptorFieldsAndWritesThemBack) {
  std::string members = R"("title":"Film \u00e9","size":33,"domain":[[0,-0.5,0],[1,1.5,1]],"digest":)" +
                        digest_text(32, 255);
  EffectValue value = value_of(lookup_value(members));
  const Lut3d& table = *value.get_if<Lut3dValue>()->table;
  EXPECT_EQ(table.descriptor.size, 33u);
  EXPECT_EQ(table.descriptor.title, "Film \xC3\xA9");
  EXPECT_EQ(table.descriptor.digest[31], 255);
  EXPECT_EQ(table.samples, nullptr);
  EXPECT_EQ(table.range_mask, 0);
  EXPECT_EQ(text_of(value),
            R"({"kind":"lut3d","value":{"size":33,"domain":[[0.0,-0.5,0.0],[1.0,1.5,1.0]],)"
            "\"title\":\"Film \xC3\xA9\",\"digest\":" +
                digest_text(32, 255) + "}}");
}

// Unknown, missing and duplicate fields, a short digest, a byte above 255, a four-element domain
// corner and a float size all report at the lookup object's end.
TEST(Lut3dRead, RefusesEveryOtherShapeAtTheEndOfTheObject) {
  const std::string domain = R"("domain":[[0,0,0],[1,1,1]])";
  const std::string digest = R"("digest":)" + digest_text(32, 31);
  struct Case {
    std::string members;
    std::string message;
  };
  for (const Case& c : {
           Case{R"("size":2,"samples":[],"title":"",)" + domain + "," + digest,
                "unknown field `samples`"},
           // The missing field is found before the left-over one.
           Case{R"("size":2,"samples":[],"title":"",)" + domain, "missing field `digest`"},
           Case{R"("size":2,"size":2,"title":"",)" + domain + "," + digest,
                "duplicate field `size`"},
           Case{R"("size":2,"title":"",)" + domain + R"(,"digest":)" + digest_text(31, 30),
                "invalid length 31, expected an array of length 32"},
           Case{R"("size":2,"title":"",)" + domain + R"(,"digest":)" + digest_text(32, 256),
                "invalid value: integer `256`, expected u8"},
           Case{R"("size":2,"title":"","domain":[[0,0,0,0],[1,1,1]],)" + digest,
                "invalid length 4, expected 3 elements in sequence"},
           Case{R"("size":2.0,"title":"",)" + domain + "," + digest,
                "invalid type: floating point `2.0`, expected u32"},
       }) {
    std::string text = lookup_value(c.members);
    EXPECT_EQ(read_error(text, read_effect_value), at_lookup_end(text, c.message)) << text;
  }
  // A payload that is not an object is refused at once at its opening bracket, column 25.
  EXPECT_EQ(read_error(R"({"kind":"lut3d","value":[2]})", read_effect_value),
            "invalid type: sequence, expected struct Lut3d at line 1 column 25");
}

// Infinity and NaN both write as a null number. A null is refused where an f32 is expected, at the
// last byte of null, column 29.
TEST(EffectValueWrite, ANonFiniteNumberIsWrittenAsNullWhichDoesNotReadBack) {
  EffectValue infinite{std::numeric_limits<float>::infinity()};
  std::string text = text_of(infinite);
  EXPECT_EQ(text, R"({"kind":"number","value":null})");
  EXPECT_EQ(read_error(text, read_effect_value),
            "invalid type: null, expected f32 at line 1 column 29");
  EXPECT_EQ(text_of(EffectValue{std::numeric_limits<float>::quiet_NaN()}), text);
}

// srgb's alpha defaults to 1, so each stop's rgba ends in 1.0.
TEST(EffectValueWrite, TheDefaultGradientIsOneLineOfCompactText) {
  GradientDefinition gradient{{{0, testing::srgb(0, 0, 0)}, {1, testing::srgb(1, 1, 1)}},
                              GradientInterpolation::Oklab};
  EXPECT_EQ(text_of(EffectValue{gradient}),
            R"({"kind":"gradient","value":{"stops":[)"
            R"({"position":0.0,"color":{"space":"Srgb","rgba":[0.0,0.0,0.0,1.0]}},)"
            R"({"position":1.0,"color":{"space":"Srgb","rgba":[1.0,1.0,1.0,1.0]}}],)"
            R"("interpolation":"Oklab"}})");
}

}  // namespace
}  // namespace quib::effect_value_test
