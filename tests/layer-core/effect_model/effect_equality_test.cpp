/*
 * Checks the equality functions for effect programs, shaders, parameters and values. One JSON
 * program that sets every compared part is parsed into a base. Each test copies that base, alters
 * one thing through the changed and change_parameter helpers, and compares the results, often in
 * both argument orders. Together the tests establish four rules: equality ignores the shader
 * identities drawn at each reading, floats follow IEEE rules so NaN never equals itself, module
 * names count as an ordered list, and values compare by kind first and payload second.
 */
#include "layer-core/effect_model/effect_equality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::effect_equality_test {
namespace {

using testing::read_json;
using testing::value_of;

// A program with every part that equality compares.
constexpr char kProgram[] = R"({
  "abi": 5, "id": "mix", "label": {"message": "resources-filter-mix"}, "kind": "generator",
  "constant_color": "tint", "alpha": "filter", "space": "blending", "resolution": "display",
  "wgsl": {"sources": ["fn a() {}", "fn quib_mix() {}"]}, "entry": "quib_mix",
  "passes": [{"entry": "quib_mix_h", "sampling": {"kind": "parameter", "key": "radius", "scale": 2, "padding": 1}},
             {"entry": "quib_mix_v", "sampling": {"kind": "sum", "parameters": [{"key": "radius", "scale": 1}], "padding": 0}}],
  "time": true,
  "lookups": [{"wgsl": "fn quib_prepare() {}", "entry": "quib_prepare", "dependencies": ["radius"],
               "values": 4, "workgroup_size": [4, 1, 1], "workgroups": [1, 1, 1]}],
  "auxiliary": {"kind": "analysis", "analysis": "dehaze"},
  "pages": [{"id": "main", "label": "Main"}],
  "parameters": [
    {"key": "radius", "label": "Radius", "section": "Size", "page": "main", "soft_bounds": [0, 10],
     "mapping": {"type": "power", "exponent": 0.5}, "dimension": "composition_pixels",
     "kind": {"kind": "number", "min": 0, "max": 100, "step": 1, "decimals": 0, "unit": "px"},
     "default": {"kind": "number", "value": 0}},
    {"key": "mode", "label": "Mode",
     "kind": {"kind": "choice", "options": ["soft", {"value": "hard", "label": "Hard"}]},
     "default": {"kind": "choice", "value": 0}},
    {"key": "tint", "label": "Tint", "opaque": true, "visible_when": {"key": "mode", "value": ["choice", 1]},
     "kind": {"kind": "color"}, "default": {"kind": "color", "value": {"space": "Srgb", "rgba": [1, 0.5, 0, 1]}}}
  ],
  "constraints": [{"kind": "ordered_numbers", "lower": "radius", "upper": "radius", "gap": 0}]
})";

// Parses kProgram afresh on each call, so every caller gets its own copy with its own shader
// identities.
EffectProgram read_program() {
  Result<EffectProgramRef> program = read_json(kProgram, parse_effect_program);
  EXPECT_TRUE(program.has_value()) << (program ? "" : program.error());
  // The Result holds a shared pointer, so two dereferences are needed to copy the program out. On
  // a parse failure the EXPECT has already recorded the error, and a default-constructed program
  // is returned so the test can continue.
  return program ? **program : EffectProgram{};
}

// Returns a new SharedArray equal to items except at index, where change has been applied. The
// index is not bounds-checked, so it must lie below items.size().
template <typename T>
SharedArray<T> changed(const SharedArray<T>& items, std::size_t index,
                       const std::function<void(T&)>& change) {
  // The elements are copied into a vector and edited there, so the array passed in, which base
  // still holds, is only read.
  std::vector<T> copy(items.begin(), items.end());
  change(copy[index]);
  return SharedArray<T>(std::move(copy));
}

// Shorthand for replacing one parameter of program.parameters through changed. The parameter
// indices used below follow kProgram: 0 is radius, 1 is mode and 2 is tint.
void change_parameter(EffectProgram& program, std::size_t index,
                      const std::function<void(EffectParameter&)>& change) {
  program.parameters = changed(program.parameters, index, change);
}

// Pairs a label, printed when an expectation fails, with a mutation that alters exactly one
// compared part of a program.
struct Change {
  const char* field;
  std::function<void(EffectProgram&)> apply;
};

TEST(EffectEquality, ProgramsReadFromOneTextAreEqualDespiteTheirIdentities) {
  EffectProgram a = read_program();
  EffectProgram b = read_program();
  // Each reading draws a fresh identity for each shader source, so the two identities differ even
  // though the texts match.
  EXPECT_NE(std::get<LinkedShader>(a.wgsl).sources[0].identity,
            std::get<LinkedShader>(b.wgsl).sources[0].identity);
  EXPECT_TRUE(effect_program_eq(a, b));
  // Reflexivity holds here only because kProgram contains no NaN; the float test below shows that
  // a NaN default breaks it.
  EXPECT_TRUE(effect_program_eq(a, a));
}

TEST(EffectEquality, EveryComparedFieldMakesProgramsUnequal) {
  const EffectProgram base = read_program();
  // Each entry moves exactly one field away from kProgram. Some fields start out absent: period is
  // unset in kProgram, so giving it 64 differs, and constant_color is set to tint, so clearing it
  // differs.
  const std::vector<Change> changes = {
      {"abi", [](EffectProgram& p) { p.abi = 4; }},
      {"id", [](EffectProgram& p) { p.id = SharedText("mix2"); }},
      {"label form", [](EffectProgram& p) { p.label.form = ResourceLabel::Form::Literal; }},
      {"kind", [](EffectProgram& p) { p.kind = EffectKind::Adjustment; }},
      {"constant_color", [](EffectProgram& p) { p.constant_color.reset(); }},
      {"alpha", [](EffectProgram& p) { p.alpha = EffectAlpha::Preserve; }},
      {"space", [](EffectProgram& p) { p.space = EffectSpace::Linear; }},
      {"resolution", [](EffectProgram& p) { p.resolution = EffectResolution::Native; }},
      {"wgsl text",
       [](EffectProgram& p) {
         // A single added space inside the second source is enough to differ. The next entry joins
         // the same two texts into one inline source, which is still unequal, so the shader's form
         // counts and not just its characters.
         p.wgsl = LinkedShader{SharedArray<ShaderSource>(
             std::vector{new_shader_source("fn a() {}"), new_shader_source("fn quib_mix() { }")})};
       }},
      {"wgsl form",
       [](EffectProgram& p) { p.wgsl = InlineShader{new_shader_source("fn a() {}fn quib_mix() {}")}; }},
      {"wgsl modules",
       [](EffectProgram& p) {
         p.wgsl = ShaderModules{SharedArray<SharedText>(std::vector{SharedText("fn a() {}")})};
       }},
      {"entry", [](EffectProgram& p) { p.entry = SharedText("quib_mix2"); }},
      {"period", [](EffectProgram& p) { p.period = 64.0f; }},
      {"time", [](EffectProgram& p) { p.time = false; }},
      {"pass entry",
       [](EffectProgram& p) {
         // Pass 0 uses parameter sampling and pass 1 uses sum sampling. That is why the std::get
         // calls below pick those alternatives by index.
         p.passes = changed<EffectPass>(p.passes, 0, [](EffectPass& pass) { pass.entry = SharedText("x"); });
       }},
      {"pass scale",
       [](EffectProgram& p) {
         p.passes = changed<EffectPass>(p.passes, 0, [](EffectPass& pass) {
           // Changes the scale from 2 to 2.5.
           std::get<ParameterSampling>(pass.sampling).scale = 2.5f;
         });
       }},
      {"sum term",
       [](EffectProgram& p) {
         p.passes = changed<EffectPass>(p.passes, 1, [](EffectPass& pass) {
           auto& sum = std::get<SumSampling>(pass.sampling);
           // The sum's only term has scale 1 in kProgram; changing it to 2 tests the nested array
           // inside the sampling.
           sum.parameters = changed<EffectSamplingParameter>(
               sum.parameters, 0, [](EffectSamplingParameter& term) { term.scale = 2; });
         });
       }},
      {"pass count", [](EffectProgram& p) { p.passes = SharedArray<EffectPass>(std::vector{p.passes[0]}); }},
      {"lookup values",
       [](EffectProgram& p) {
         // Changes the lookup's values count from 4 to 5.
         p.lookups = changed<EffectLookup>(p.lookups, 0, [](EffectLookup& lookup) { lookup.values = 5; });
       }},
      {"lookup workgroups",
       [](EffectProgram& p) {
         // The workgroups become [1, 1, 2]. Only the last element of the triple changes, so every
         // element must take part in the comparison.
         p.lookups = changed<EffectLookup>(p.lookups, 0,
                                           [](EffectLookup& lookup) { lookup.workgroups[2] = 2; });
       }},
      {"auxiliary",
       [](EffectProgram& p) { p.auxiliary = AnalysisAuxiliary{AnalysisKind::LocalIllumination}; }},
      {"page label",
       [](EffectProgram& p) {
         // Keeps the page id "main" and changes only the label text.
         p.pages = changed<EffectPage>(p.pages, 0, [](EffectPage& page) { page.label.text = SharedText("Other"); });
       }},
      {"parameter key", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { x.key = SharedText("r"); }); }},
      {"parameter section", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { x.section.reset(); }); }},
      {"parameter page", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { x.page.reset(); }); }},
      {"soft bounds", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { (*x.soft_bounds)[1] = 11; }); }},
      {"mapping exponent", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { x.mapping.exponent = 2; }); }},
      {"dimension", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { x.dimension = ParameterDimension::SourcePixels; }); }},
      {"number unit",
       [](EffectProgram& p) {
         // Changes the number kind's unit from "px" to "mm".
         change_parameter(p, 0, [](EffectParameter& x) { std::get<NumberParameterKind>(x.kind).unit = SharedText("mm"); });
       }},
      {"number max",
       [](EffectProgram& p) {
         // Changes the number kind's max from 100 to 99.
         change_parameter(p, 0, [](EffectParameter& x) { std::get<NumberParameterKind>(x.kind).max = 99; });
       }},
      {"default", [](EffectProgram& p) { change_parameter(p, 0, [](EffectParameter& x) { x.default_value = EffectValue{1.0f}; }); }},
      {"option label form",
       [](EffectProgram& p) {
         // Option 1, hard, is labeled in kProgram. Its label text stays the same and only the form
         // changes, to Message.
         change_parameter(p, 1, [](EffectParameter& x) {
           auto& options = std::get<ChoiceParameterKind>(x.kind).options;
           options = changed<EffectOption>(options, 1, [](EffectOption& option) {
             std::get<LabeledOption>(option).label.form = ResourceLabel::Form::Message;
           });
         });
       }},
      {"plain option to labeled",
       [](EffectProgram& p) {
         change_parameter(p, 1, [](EffectParameter& x) {
           auto& options = std::get<ChoiceParameterKind>(x.kind).options;
           options = changed<EffectOption>(options, 0, [](EffectOption& option) {
             // The plain option soft becomes a labeled option whose value and literal label both
             // read soft. It still counts as a change, so a plain option never equals its labeled
             // spelling.
             option = LabeledOption{SharedText("soft"), {ResourceLabel::Form::Literal, SharedText("soft")}};
           });
         });
       }},
      {"opaque", [](EffectProgram& p) { change_parameter(p, 2, [](EffectParameter& x) { x.opaque = false; }); }},
      {"visibility value",
       [](EffectProgram& p) {
         // The tint parameter's visibility condition changes from choice index 1 to index 0.
         change_parameter(p, 2, [](EffectParameter& x) { x.visible_when->value = EffectValue{ChoiceValue{0}}; });
       }},
      {"constraint gap",
       [](EffectProgram& p) {
         // Changes the ordered_numbers constraint's gap from 0 to 1.
         p.constraints = changed<EffectConstraint>(p.constraints, 0, [](EffectConstraint& c) { c.gap = 1; });
       }},
  };
  for (const Change& change : changes) {
    // Each change starts from a fresh copy of base, so an earlier change never carries over to a
    // later one.
    EffectProgram other = base;
    change.apply(other);
    EXPECT_FALSE(effect_program_eq(base, other)) << change.field;
    // Comparing with the arguments swapped checks that the inequality is symmetric.
    EXPECT_FALSE(effect_program_eq(other, base)) << change.field;
  }
}

// Under IEEE comparison, -0.0 == 0.0, so a default of -0 equals the parsed default of 0. A NaN
// default never compares equal to itself, and that failure spreads upwards: the value, the
// parameter and the whole program each compare unequal to themselves.
TEST(EffectEquality, FloatsCompareByIeeeEquality) {
  EffectProgram zero = read_program();
  EffectProgram negative_zero = zero;
  change_parameter(negative_zero, 0, [](EffectParameter& x) { x.default_value = EffectValue{-0.0f}; });
  EXPECT_TRUE(effect_program_eq(zero, negative_zero));
  EffectProgram not_a_number = zero;
  change_parameter(not_a_number, 0, [](EffectParameter& x) {
    x.default_value = EffectValue{std::numeric_limits<float>::quiet_NaN()};
  });
  EXPECT_FALSE(effect_value_eq(not_a_number.parameters[0].default_value,
                               not_a_number.parameters[0].default_value));
  EXPECT_FALSE(effect_parameter_eq(not_a_number.parameters[0], not_a_number.parameters[0]));
  EXPECT_FALSE(effect_program_eq(not_a_number, not_a_number));
}

// Module names compare element by element in order, so swapping two names makes the lists unequal.
// A ShaderModules list is never equal to a LinkedShader, even when the source texts are the very
// same strings as the names.
TEST(EffectEquality, ModuleNamesAreEqualByNameButNeverEqualResolvedSources) {
  auto names = [](std::vector<std::string_view> list) {
    std::vector<SharedText> texts;
    for (std::string_view name : list) texts.emplace_back(name);
    return EffectShader{ShaderModules{SharedArray<SharedText>(std::move(texts))}};
  };
  // Builds a ShaderModules shader from a list of names.
  EffectShader modules = names({"color.wgsl", "paper.wgsl"});
  EXPECT_TRUE(effect_shader_eq(modules, modules));
  EXPECT_TRUE(effect_shader_eq(modules, names({"color.wgsl", "paper.wgsl"})));
  EXPECT_FALSE(effect_shader_eq(modules, names({"paper.wgsl", "color.wgsl"})));
  EffectShader linked = LinkedShader{SharedArray<ShaderSource>(
      std::vector{new_shader_source("color.wgsl"), new_shader_source("paper.wgsl")})};
  EXPECT_FALSE(effect_shader_eq(modules, linked));
}

// Each case gives two values in JSON, along with whether they should be equal. Differences that
// make values unequal include an extra linear_rgb member, another color space, a different number
// of curve points, another gradient interpolation, another lut3d title, and another kind with the
// same number. A -0 inside a curve still equals 0, and the null and object forms of an empty lut3d
// or texture are equal.
TEST(EffectEquality, ValuesCompareByKindAndPayload) {
  // The texture cases name the program "drawing", so a test texture catalog is installed before
  // any value is read.
  testing::install_test_texture_catalog();
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  for (Case c : {
           Case{R"(["color",{"space":"Srgb","rgba":[1,1,1,1]}])",
                R"(["color",{"space":"Srgb","rgba":[1,1,1,1],"linear_rgb":[1,1,1]}])", false},
           Case{R"(["color",{"space":"Srgb","rgba":[1,1,1,1]}])",
                R"(["color",{"space":"DisplayP3","rgba":[1,1,1,1]}])", false},
           Case{R"(["curve",[[0,0],[1,1]]])", R"(["curve",[[0,0],[0.5,0.5],[1,1]]])", false},
           Case{R"(["curve",[[0,0],[1,1]]])", R"(["curve",[[0,-0],[1,1]]])", true},
           Case{R"(["gradient",[[[0,{"space":"Srgb","rgba":[0,0,0,1]}]],"Oklab"]])",
                R"(["gradient",[[[0,{"space":"Srgb","rgba":[0,0,0,1]}]],"Classic"]])", false},
           Case{R"(["lut3d",{"size":2,"domain":[[0,0,0],[1,1,1]],"title":"a","digest":[)"
                R"(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}])",
                R"(["lut3d",{"size":2,"domain":[[0,0,0],[1,1,1]],"title":"b","digest":[)"
                R"(0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}])",
                false},
           Case{R"(["lut3d",null])", R"({"kind":"lut3d"})", true},
           Case{R"(["texture",null])", R"({"kind":"texture"})", true},
           Case{R"(["texture",{"program":"drawing"}])",
                R"(["texture",{"program":"drawing","values":[["number",0.35],["number",35],["number",1]]}])",
                true},
           Case{R"(["texture",{"program":"drawing"}])",
                R"(["texture",{"program":"drawing","values":[["number",0.5],["number",35],["number",1]]}])",
                false},
           Case{R"(["texture",{"program":"drawing"}])", R"(["texture",null])", false},
           Case{R"(["choice",1])", R"(["number",1])", false},
           Case{R"(["toggle",true])", R"(["toggle",false])", false},
       }) {
    // Each case is checked in both argument orders, so a one-sided comparison would fail on the
    // second line.
    EXPECT_EQ(effect_value_eq(value_of(c.a), value_of(c.b)), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(effect_value_eq(value_of(c.b), value_of(c.a)), c.equal) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace quib::effect_equality_test
