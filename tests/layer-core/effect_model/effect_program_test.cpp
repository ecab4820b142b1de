/*
 * Tests reading effect programs and their parts from JSON and writing them back. A whole program
 * can be read from an object whose key order does not matter or from a positional array, and the
 * tests pin down which fields are required, which may be null or absent, and the exact error text,
 * including its column. The ProgramPartJson tests read a part, serialize it compactly, and compare
 * the result with the expected text or error. Shader sources get a new identity on every reading,
 * yet programs read from the same text still compare equal.
 */
#include "layer-core/effect_model/effect_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layer-core/effect_model/effect_equality.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::effect_program_test {
namespace {

using testing::kAtEnd;
using testing::read_back;
using testing::read_error;
using testing::read_json;
using testing::ReadBackCase;

// The members that every program needs, written without the surrounding braces so that
// program_with can append more.
constexpr char kRequired[] =
    R"("abi":5,"id":"tone","label":{"message":"resources-filter-tone"},"kind":"adjustment",)"
    R"("entry":"quib_tone","parameters":[],"wgsl":"fn quib_tone() {}")";

// An empty members string adds no comma. Members are appended after the required ones, so a
// repeated key such as kind becomes a duplicate.
std::string program_with(const std::string& members) {
  return std::string("{") + kRequired + (members.empty() ? "" : ",") + members + "}";
}

EffectProgramRef read_program(const std::string& text) {
  Result<EffectProgramRef> program = read_json(text, parse_effect_program);
  EXPECT_TRUE(program.has_value()) << text << ": " << (program ? "" : program.error());
  // On failure the EXPECT has already reported the text and the error, and an empty program keeps
  // the pointer valid for later checks.
  return program ? *program : std::make_shared<const EffectProgram>();
}

TEST(EffectProgramRead, AbsentFieldsTakeTheirDefaultsAndUnknownKeysAreSkipped) {
  // The unknown key note and its nested value are skipped without an error.
  EffectProgramRef program = read_program(program_with(R"("note":[{"x":null}])"));
  EXPECT_EQ(program->abi, 5u);
  EXPECT_EQ(program->id, "tone");
  EXPECT_EQ(program->label.form, ResourceLabel::Form::Message);
  EXPECT_EQ(program->kind, EffectKind::Adjustment);
  EXPECT_EQ(program->alpha, EffectAlpha::Preserve);
  EXPECT_EQ(program->space, EffectSpace::Linear);
  EXPECT_EQ(program->resolution, EffectResolution::Native);
  EXPECT_FALSE(program->time);
  // constant_color, period and auxiliary all stay empty when they are absent.
  EXPECT_FALSE(program->constant_color || program->period || program->auxiliary);
  EXPECT_TRUE(program->passes.empty() && program->lookups.empty() && program->pages.empty() &&
              program->constraints.empty() && program->parameters.empty());
  EXPECT_EQ(shader_text(std::get<InlineShader>(program->wgsl).source), "fn quib_tone() {}");

  // An explicit null for an optional field reads the same as leaving it out. The space enum is
  // also accepted in the object form {"blending": null}.
  EffectProgramRef nulls = read_program(
      program_with(R"("period":null,"constant_color":null,"auxiliary":null,"alpha":"filter",)"
                   R"("space":{"blending":null},"resolution":"display","time":true)"));
  EXPECT_FALSE(nulls->constant_color || nulls->period || nulls->auxiliary);
  EXPECT_EQ(nulls->alpha, EffectAlpha::Filter);
  EXPECT_EQ(nulls->space, EffectSpace::Blending);
  EXPECT_EQ(nulls->resolution, EffectResolution::Display);
  EXPECT_TRUE(nulls->time);
}

TEST(EffectProgramRead, PeriodsAreFloatsAndTheAbiAnUnsignedInteger) {
  EXPECT_EQ(*read_program(program_with(R"("period":64)"))->period, 64.0f);
  EXPECT_EQ(*read_program(program_with(R"("period":62.5)"))->period, 62.5f);
  // 1e39 exceeds the largest float, so the period reads as infinity instead of failing.
  EXPECT_TRUE(std::isinf(*read_program(program_with(R"("period":1e39)"))->period));
  EXPECT_EQ(read_error(R"({"abi":-1})", parse_effect_program),
            "invalid value: integer `-1`, expected u32 at line 1 column 9");
  // 4294967296 is 2^32, one more than the largest u32.
  EXPECT_EQ(read_error(R"({"abi":4294967296})", parse_effect_program),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 17");
}

TEST(EffectProgramRead, RefusesMissingDuplicateAndMistypedFields) {
  struct Case {
    std::string text;
    std::string error;
    int column = kAtEnd;
  };
  // Each column is measured from the end of the text, so cases built with program_with need not
  // count the length of kRequired. For the duplicate kind, −14 lands on the closing quote of the
  // repeated key.
  for (const Case& c : {
           Case{"{}", "missing field `abi`"},
           Case{R"({"abi":5,"id":"t","label":"T","kind":"generator","wgsl":"","entry":"quib_t"})",
                "missing field `parameters`"},
           Case{R"({"abi":5,"id":"t","label":"T","wgsl":"","parameters":[]})",
                "missing field `kind`"},
           Case{program_with(R"("kind":"adjustment")"), "duplicate field `kind`", -14},
           Case{program_with(R"("alpha":null)"), "invalid type: null, expected enum EffectAlpha", -1},
           Case{R"({"kind":"filter"})",
                "unknown variant `filter`, expected one of `adjustment`, `generator`, `texture`", -1},
           Case{program_with(R"("passes":{})"), "invalid type: map, expected a sequence", -2},
           Case{program_with(R"("time":1)"), "invalid type: integer `1`, expected a boolean", -1},
       }) {
    // Adds the negative offset to the text's length to get the column where the error is expected.
    std::size_t column = c.text.size() - static_cast<std::size_t>(-c.column);
    EXPECT_EQ(read_error(c.text, parse_effect_program),
              c.error + " at line 1 column " + std::to_string(column))
        << c.text;
  }
}

TEST(EffectProgramRead, ThePositionalFormNeedsEveryRequiredField) {
  const std::string values =
      R"(5,"t","T","texture",null,"preserve","linear","native","","quib_t",64,[],false,[],null,[])";
  // Joins the first count comma-separated values above into a "[" followed by those values, with
  // no closing bracket.
  auto positional = [&](std::size_t count) {
    std::string text = "[";
    std::size_t given = 0;
    for (std::size_t start = 0; given < count; ++given) {
      // No value above holds a comma of its own.
      std::size_t comma = values.find(',', start);
      text += (given ? "," : "") + values.substr(start, comma - start);
      start = comma + 1;
    }
    return text;
  };
  // Closes the array and checks the full error message. Its column, text.size() + 1, is that of
  // the added "]".
  auto error = [](const std::string& text, int count) {
    return read_error(text + "]", parse_effect_program) == "invalid length " + std::to_string(count) +
                                                              ", expected struct EffectProgram "
                                                              "with 18 elements at line 1 column " +
                                                              std::to_string(text.size() + 1);
  };
  EXPECT_TRUE(error(positional(5), 8));
  EXPECT_TRUE(error(positional(10), 16));
  EXPECT_TRUE(error("[", 0));
  // Sixteen values plus one empty list make 17 elements. The read succeeds with the struct's 18th
  // element, constraints, left empty.
  Result<EffectProgramRef> seventeen = read_json(positional(16) + ",[]]", parse_effect_program);
  ASSERT_TRUE(seventeen.has_value()) << seventeen.error();
  EXPECT_EQ((*seventeen)->kind, EffectKind::Texture);
  EXPECT_EQ(*(*seventeen)->period, 64.0f);
  EXPECT_TRUE((*seventeen)->constraints.empty());
  // After 18 elements, the 19th, the 1, is refused. It sits 8 characters past positional(16),
  // after ",[],[],".
  EXPECT_EQ(read_error(positional(16) + ",[],[],1]", parse_effect_program),
            "trailing characters at line 1 column " + std::to_string(positional(16).size() + 8));
}

TEST(EffectShaderRead, AStringIsInlineAnArrayOfNamesModulesAndAnObjectLinkedSources) {
  struct Case {
    const char* wgsl;
    std::size_t form;
    std::size_t count;
  };
  // form is the variant index of wgsl: 0 is an inline string, 1 is a list of module names and 2 is
  // an object with linked sources. An unknown key x inside the object is skipped.
  for (Case c : {Case{R"("")", 0, 1}, Case{"[]", 1, 0}, Case{R"(["color.wgsl","paper.wgsl"])", 1, 2},
                 Case{R"({"sources":[]})", 2, 0}, Case{R"({"x":1,"sources":["a","bc"]})", 2, 2}}) {
    std::string text = std::string(R"({"abi":5,"id":"t","label":"T","kind":"adjustment",)") +
                       R"("entry":"quib_t","parameters":[],"wgsl":)" + c.wgsl + "}";
    EffectProgramRef program = read_program(text);
    ASSERT_EQ(program->wgsl.index(), c.form) << c.wgsl;
    if (const auto* modules = std::get_if<ShaderModules>(&program->wgsl)) {
      EXPECT_EQ(modules->names.size(), c.count);
    }
    if (const auto* linked = std::get_if<LinkedShader>(&program->wgsl)) {
      ASSERT_EQ(linked->sources.size(), c.count);
      if (c.count == 2) {
        EXPECT_EQ(shader_text(linked->sources[1]), "bc");
      }
    }
  }
  // Every text here fails while wgsl is read: a misspelled key, a number, a mixed array, a
  // repeated sources key, a non-string source, and null. The column, text.size() − 1, is the last
  // character of the wgsl value.
  for (const char* wgsl : {R"({"source":["a"]})", "5", R"(["a",1])", R"({"sources":["a"],"sources":[]})",
                           R"({"sources":[1]})", "null"}) {
    // The other required fields are left out, since the error arises at wgsl before the reading
    // ends.
    std::string text = std::string(R"({"abi":5,"wgsl":)") + wgsl + "}";
    EXPECT_EQ(read_error(text, parse_effect_program),
              "data did not match any variant of untagged enum EffectShader at line 1 column " +
                  std::to_string(text.size() - 1))
        << wgsl;
  }
}

TEST(EffectShaderRead, EachReadingDrawsItsOwnIdentitiesYetTheProgramsAreEqual) {
  // The lookup's wgsl is an object with one source, so the lookup reads as a LinkedShader.
  std::string text = program_with(R"("lookups":[{"wgsl":{"sources":["fn a() {}"]},"entry":"quib_a",)"
                                  R"("dependencies":[],"values":1,"workgroup_size":[1,1,1],"workgroups":[1,1,1]}])");
  EffectProgramRef first = read_program(text);
  EffectProgramRef second = read_program(text);
  const ShaderSource& a = std::get<InlineShader>(first->wgsl).source;
  const ShaderSource& b = std::get<InlineShader>(second->wgsl).source;
  EXPECT_NE(a.identity, b.identity);
  // The content ids differ as well, so two readings of the same text do not share their content.
  EXPECT_NE(a.content->content_id(), b.content->content_id());
  EXPECT_EQ(a.identity.bytes[6] >> 4, 4);  // a version-4 identity
  const auto& linked = std::get<LinkedShader>(first->lookups[0].wgsl).sources;
  EXPECT_NE(linked[0].identity, std::get<LinkedShader>(second->lookups[0].wgsl).sources[0].identity);
  // Equality ignores these identities.
  EXPECT_TRUE(effect_program_eq(*first, *second));
}

// Each alias pairs a reader with a serializer for one program part, so a ReadBackCase can read its
// input and compare the compact rewrite with the expected text or error.
const auto pass = read_back<EffectPass, read_effect_pass, serialize_effect_pass>;
const auto sampling = read_back<EffectSampling, read_effect_sampling, serialize_effect_sampling>;
const auto page = read_back<EffectPage, read_effect_page, serialize_effect_page>;
const auto auxiliary = read_back<EffectAuxiliary, parse_effect_auxiliary, serialize_effect_auxiliary>;


// The expected list of sampling kinds, in the order they appear in unknown-variant errors.
constexpr char kSamplings[] = "one of `neighborhood`, `parameter`, `sum`, `document`";

// The cases cover several rules. Keys are rewritten in a fixed order. Unknown keys such as label
// are skipped. Array forms are accepted. Document sampling ignores an extra radius in the object
// form but refuses an extra array element. Integers for float scales come back as 3.0. A scale of
// 1e39 overflows to infinity and is written as null. Radius accepts the full u32 range up to
// 4294967295, and the lines after it refuse fractions, negatives and 2^32.
TEST(ProgramPartJson, PassesAndSamplings) {
  testing::expect_read_backs({

        ReadBackCase{pass,
                     R"({"entry":"quib_crystallize","sampling":{"key":"cell_size","kind":"parameter",)"
                     R"("padding":3,"scale":2.125}})",
                     R"({"entry":"quib_crystallize","sampling":{"kind":"parameter","key":"cell_size",)"
                     R"("scale":2.125,"padding":3}})"},
        ReadBackCase{pass, R"({"label":"x","entry":"quib_a","sampling":["neighborhood",2]})",
                     R"({"entry":"quib_a","sampling":{"kind":"neighborhood","radius":2}})"},
        ReadBackCase{pass, R"(["quib_blur_h",{"kind":"document"}])",
                     R"({"entry":"quib_blur_h","sampling":{"kind":"document"}})"},
        ReadBackCase{pass, R"({"entry":"quib_a"})", "missing field `sampling`"},
        ReadBackCase{sampling, R"({"kind":"document","radius":2})", R"({"kind":"document"})"},
        ReadBackCase{sampling, R"(["document"])", R"({"kind":"document"})"},
        ReadBackCase{sampling, R"(["document",1])", "invalid length 1, expected 0 elements in sequence"},
        ReadBackCase{sampling, R"({"kind":"Document"})",
                     std::string("unknown variant `Document`, expected ") + kSamplings},
        ReadBackCase{sampling, R"({"kind":3})", "invalid type: integer `3`, expected variant identifier"},
        ReadBackCase{sampling, R"("document")",
                     "invalid type: string \"document\", expected internally tagged enum EffectSampling"},
        ReadBackCase{sampling, R"({"kind":"neighborhood","radius":4294967295})",
                     R"({"kind":"neighborhood","radius":4294967295})"},
        ReadBackCase{sampling, R"({"kind":"neighborhood","radius":2.0})",
                     "invalid type: floating point `2.0`, expected u32"},
        ReadBackCase{sampling, R"({"kind":"neighborhood","radius":-1})",
                     "invalid value: integer `-1`, expected u32"},
        ReadBackCase{sampling, R"({"kind":"neighborhood","radius":4294967296})",
                     "invalid value: integer `4294967296`, expected u32"},
        ReadBackCase{sampling, R"(["neighborhood"])",
                     "invalid length 0, expected struct variant EffectSampling::Neighborhood with 1 "
                     "element"},
        ReadBackCase{sampling, R"({"kind":"parameter","key":"s","scale":3,"padding":0})",
                     R"({"kind":"parameter","key":"s","scale":3.0,"padding":0})"},
        ReadBackCase{sampling, R"({"kind":"parameter","key":"s","scale":1e39,"padding":0})",
                     R"({"kind":"parameter","key":"s","scale":null,"padding":0})"},
        ReadBackCase{sampling, R"({"kind":"parameter","key":"s","scale":3})", "missing field `padding`"},
        ReadBackCase{sampling, R"({"kind":"parameter","key":"s","scale":3,"padding":1,"padding":1})",
                     "duplicate field `padding`"},
        ReadBackCase{sampling, R"({"kind":"sum","parameters":[],"padding":2})",
                     R"({"kind":"sum","parameters":[],"padding":2})"},
        ReadBackCase{sampling,
                     R"({"kind":"sum","parameters":[{"key":"spread","scale":1},["cell_size",1.5]],"padding":2})",
                     R"({"kind":"sum","parameters":[{"key":"spread","scale":1.0},)"
                     R"({"key":"cell_size","scale":1.5}],"padding":2})"},
        ReadBackCase{sampling, R"({"kind":"sum","parameters":[{"key":"spread"}],"padding":2})",
                     "missing field `scale`"}});
}

// Page labels are required. Auxiliary analysis kinds may be given by index, where 0 reads as
// local_illumination and 2 is out of range. Unlike the program's own keys, unknown keys inside an
// auxiliary are refused. An empty array lacks the kind tag.
TEST(ProgramPartJson, PagesAndAuxiliaryInputs) {
  testing::expect_read_backs({

        ReadBackCase{page, R"({"id":"rgb","label":{"message":"resources-page-rgb"}})",
                     R"({"id":"rgb","label":{"message":"resources-page-rgb"}})"},
        ReadBackCase{page, R"({"id":"rgb"})", "missing field `label`"},
        ReadBackCase{page, R"(["rgb"])", "invalid length 1, expected struct EffectPage with 2 elements"},
        ReadBackCase{auxiliary, R"({"color_space":"color_space","kind":"lut3d","resource":"resource"})",
                     R"({"kind":"lut3d","resource":"resource","color_space":"color_space"})"},
        ReadBackCase{auxiliary, R"(["analysis","dehaze"])", R"({"kind":"analysis","analysis":"dehaze"})"},
        ReadBackCase{auxiliary, R"({"kind":"analysis","analysis":0})",
                     R"({"kind":"analysis","analysis":"local_illumination"})"},
        ReadBackCase{auxiliary, R"({"kind":"analysis","analysis":2})",
                     "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        ReadBackCase{auxiliary, R"({"kind":"lut3d","resource":"resource"})", "missing field `color_space`"},
        ReadBackCase{auxiliary, R"({"kind":"lut3d","resource":"r","color_space":"c","x":1})",
                     "unknown field `x`, expected `resource` or `color_space`"},
        ReadBackCase{auxiliary, R"({"kind":"analysis","analysis":"dehaze","x":1})",
                     "unknown field `x`, expected `analysis`"},
        ReadBackCase{auxiliary, R"({"kind":"analysis","analysis":"haze"})",
                     "unknown variant `haze`, expected `local_illumination` or `dehaze`"},
        ReadBackCase{auxiliary, R"(["analysis"])",
                     "invalid length 0, expected struct variant EffectAuxiliary::Analysis with 1 element"},
        ReadBackCase{auxiliary, R"(["lut3d","r"])",
                     "invalid length 1, expected struct variant EffectAuxiliary::Lut3d with 2 elements"},
        ReadBackCase{auxiliary, R"({"kind":"shadow"})",
                     "unknown variant `shadow`, expected `lut3d` or `analysis`"},
        ReadBackCase{auxiliary, "[]", "missing field `kind`"}});
}

TEST(EffectLookupRead, ReadsAllSixFieldsAndRefusesWrongTriplesAndNumbers) {
  const std::string good =
      R"({"wgsl":["gaussian-prepare.wgsl"],"entry":"quib_prepare_gaussian","dependencies":["sigma","sigma"],)"
      R"("values":0,"workgroup_size":[256,1,1],"workgroups":[0,0,0],"x":1})";
  // The repeated dependency sigma is kept, so there are 2 entries. Zero values, zero workgroups
  // and the unknown key x are all accepted.
  Result<EffectLookup> lookup = read_json(good, read_effect_lookup);
  ASSERT_TRUE(lookup.has_value()) << lookup.error();
  EXPECT_EQ(lookup->entry, "quib_prepare_gaussian");
  EXPECT_EQ(lookup->dependencies.size(), 2u);
  EXPECT_EQ(lookup->workgroup_size, (std::array<std::uint32_t, 3>{256, 1, 1}));
  EXPECT_EQ(std::get<ShaderModules>(lookup->wgsl).names[0], "gaussian-prepare.wgsl");

  // Builds a lookup with workgroup_size written last, so the errors from the triple fall near the
  // end of the text.
  auto with = [](const std::string& size, const std::string& values) {
    return R"({"wgsl":"","entry":"e","dependencies":[],"values":)" + values +
           R"(,"workgroups":[1,1,1],"workgroup_size":)" + size + "}";
  };
  // A pair fails at its closing bracket, text.size() − 1.
  EXPECT_EQ(read_error(with("[16,16]", "1"), read_effect_lookup),
            "invalid length 2, expected an array of length 3 at line 1 column " +
                std::to_string(with("[16,16]", "1").size() - 1));
  // A fourth element fails as trailing characters at the fourth 1, text.size() − 2.
  EXPECT_EQ(read_error(with("[1,1,1,1]", "1"), read_effect_lookup),
            "trailing characters at line 1 column " + std::to_string(with("[1,1,1,1]", "1").size() - 2));
  // Column 55 is the end of 129.0, since a u32 field refuses any fractional form.
  EXPECT_EQ(read_error(with("[1,1,1]", "129.0"), read_effect_lookup),
            "invalid type: floating point `129.0`, expected u32 at line 1 column 55");
  EXPECT_EQ(read_error(R"({"entry":"e","values":1})", read_effect_lookup),
            "missing field `wgsl` at line 1 column 24");
  EXPECT_EQ(read_error(R"({"wgsl":"","entry":"e","values":1})", read_effect_lookup),
            "missing field `dependencies` at line 1 column 34");
}

// The compact text {"entry":"quib_blur_h","sampling":{"kind":"document"}} is 54 bytes long. An
// empty list is written as "[]", which is 2 bytes.
TEST(EffectPassWrite, CountsTheCompactText) {
  EffectPass blur{SharedText("quib_blur_h"), DocumentSampling{}};
  EXPECT_EQ(testing::measured(serialize_effect_pass, blur), 54u);
  JsonByteCounter counter;
  write_json_list(counter, SharedArray<EffectPass>(), serialize_effect_pass);
  EXPECT_EQ(counter.count(), 2u);
}

}  // namespace
}  // namespace quib::effect_program_test
