/*
 * Tests validate_effect_program by building each case from a fresh base subject, applying one
 * change and comparing the returned error text, or "valid", with the expected message. Subject
 * holds a program together with the values it runs with. Its helpers keep values aligned with
 * parameters: each value at index i belongs to parameter i. Several rules share one message, so
 * some cases also fix which rule is checked first. The last test covers the helpers
 * parameter_footprint, sum_footprint and value_by_key directly.
 */
#include "layer-core/effect_model/program_validation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "layer-core/effect_model/effect_instance.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::program_validation_test {
namespace {

using testing::choice_parameter;
using testing::color_parameter;
using testing::lut3d_parameter;
using testing::number_parameter;
using testing::srgb;
using testing::toggle_parameter;

// NaN fails every comparison, so these two values probe whether range checks also reject
// non-finite floats.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A program under test with the values it runs with.
struct Subject {
  // Lists are SharedArray members, so every change goes through edit rather than through mutation
  // in place.
  EffectProgram program;
  // Runtime values, parallel to program.parameters as long as parameters are added through add.
  std::vector<EffectValue> values;

  // Copies the shared list named by the member pointer into a vector, lets change modify it, and
  // replaces the whole member with a new SharedArray; one helper serves parameters, passes,
  // lookups, pages and constraints.
  template <typename T>
  void edit(SharedArray<T> EffectProgram::*list, const std::function<void(std::vector<T>&)>& change) {
    std::vector<T> items((program.*list).begin(), (program.*list).end());
    change(items);
    program.*list = SharedArray<T>(std::move(items));
  }
  // Appends the parameter's default as its value before appending the parameter, so both lists
  // grow together; cases that need a mismatch pop or clear values afterwards.
  void add(EffectParameter parameter) {
    values.push_back(parameter.default_value);
    edit<EffectParameter>(&EffectProgram::parameters,
                          [&](std::vector<EffectParameter>& items) { items.push_back(parameter); });
  }
  void add_pass(std::string_view entry, EffectSampling sampling) {
    edit<EffectPass>(&EffectProgram::passes, [&](std::vector<EffectPass>& items) {
      items.push_back({SharedText(entry), std::move(sampling)});
    });
  }
  // The default lookup is one inline shader with entry quib_prepare, no dependencies, a values
  // count of 1 and both three-part sizes set to 1,1,1; change edits it before it is appended.
  void add_lookup(const std::function<void(EffectLookup&)>& change = {}) {
    EffectLookup lookup{InlineShader{new_shader_source("fn quib_prepare() {}")},
                        SharedText("quib_prepare"), {}, 1, {1, 1, 1}, {1, 1, 1}};
    if (change) change(lookup);
    edit<EffectLookup>(&EffectProgram::lookups,
                       [&](std::vector<EffectLookup>& items) { items.push_back(lookup); });
  }
  // Page labels are literal text; an empty label argument yields an empty literal label.
  void add_page(std::string_view id, std::string_view label = "Page") {
    edit<EffectPage>(&EffectProgram::pages, [&](std::vector<EffectPage>& items) {
      items.push_back({SharedText(id), {ResourceLabel::Form::Literal, SharedText(label)}});
    });
  }
  // Appends a constraint in the order lower key, upper key, gap.
  void add_constraint(std::string_view lower, std::string_view upper, float gap) {
    edit<EffectConstraint>(&EffectProgram::constraints, [&](std::vector<EffectConstraint>& items) {
      items.push_back({SharedText(lower), SharedText(upper), gap});
    });
  }
  // Changing a parameter's default here leaves its entry in values as it was, which lets a case
  // test a bad default while the value stays valid.
  EffectParameter& parameter(std::size_t index) {
    // The subject owns the only reference while it is being built.
    return const_cast<EffectParameter&>(program.parameters[index]);
  }
  // The default period of 64 lies inside the accepted range of 8 to 400.
  void make_texture(float period = 64) {
    program.kind = EffectKind::Texture;
    program.period = period;
  }
  // Appends an animate toggle and a time number with range 0 to 1000 at indices 3 and 4 of the
  // base subject; time replaces only the runtime value, not the parameter's default.
  void make_time_aware(EffectValue time = EffectValue{0.0f}) {
    program.time = true;
    add(toggle_parameter("animate", false));
    add(number_parameter("time", 0, 1000, 0));
    values.back() = std::move(time);
  }
};

// Values are 0.5, choice 0 and false at indices 0, 1 and 2, which cases index directly.
Subject base_subject() {
  Subject subject{testing::adjustment_program(), {}};
  subject.add(number_parameter("amount", 0, 1, 0.5f));
  subject.add(choice_parameter("mode", {"a", "b"}, 0));
  subject.add(toggle_parameter("flag", false));
  return subject;
}

struct Case {
  const char* name;
  std::function<void(Subject&)> change;
  // Nothing for a valid program.
  const char* message;
};

// Turning Status into text lets a failed EXPECT_EQ print the actual error message.
std::string outcome(const Subject& subject) {
  Status result = validate_effect_program(subject.program, subject.values);
  return result ? "valid" : result.error();
}

// A fresh base subject per case keeps one case's changes from reaching the next; the case name is
// printed on failure.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Subject subject = base_subject();
    c.change(subject);
    EXPECT_EQ(outcome(subject), c.message ? c.message : "valid") << c.name;
  }
}

// Count identical passes with entry quib_pass that sample the document.
std::vector<EffectPass> passes(std::size_t count) {
  return std::vector<EffectPass>(count, EffectPass{SharedText("quib_pass"), DocumentSampling{}});
}

// Expected error texts, shared by several cases whose rules report the same message.
constexpr char kPeriod[] = "Texture programs and only texture programs declare a period";
constexpr char kTexture[] = "Invalid texture program";
constexpr char kGenerator[] = "Invalid constant color generator";
constexpr char kShader[] = "Empty or oversized effect shader";
constexpr char kModules[] = "Unresolved effect shader modules";
constexpr char kHeader[] = "Unsupported or invalid effect program";

// Periods are accepted from 8 to 400 inclusive and only on texture programs. Texture programs
// reject colour parameters, display resolution, passes, time, auxiliaries and constant colours. A
// constant colour must be a colour parameter of a generator that has no lookups.
TEST(ValidateEffectProgram, KindsPeriodsAndShaders) {
  expect_cases({
      {"the base program", [](Subject&) {}, nullptr},
      {"adjustment with a period", [](Subject& s) { s.program.period = 64; }, kPeriod},
      {"texture without a period", [](Subject& s) { s.make_texture(); s.program.period.reset(); }, kPeriod},
      {"period 8", [](Subject& s) { s.make_texture(8); }, nullptr},
      {"period 400", [](Subject& s) { s.make_texture(400); }, nullptr},
      {"period 7.99", [](Subject& s) { s.make_texture(7.99f); }, kTexture},
      {"period 400.01", [](Subject& s) { s.make_texture(400.01f); }, kTexture},
      {"period NaN", [](Subject& s) { s.make_texture(kNaN); }, kTexture},
      {"texture with a colour",
       [](Subject& s) { s.make_texture(); s.add(color_parameter("c", srgb(1, 1, 1))); }, kTexture},
      {"texture with a display resolution",
       [](Subject& s) { s.make_texture(); s.program.resolution = EffectResolution::Display; }, kTexture},
      {"texture with a pass",
       [](Subject& s) { s.make_texture(); s.add_pass("quib_a", DocumentSampling{}); }, kTexture},
      {"texture with time", [](Subject& s) { s.make_texture(); s.make_time_aware(); }, kTexture},
      {"texture with an auxiliary",
       [](Subject& s) { s.make_texture(); s.program.auxiliary = AnalysisAuxiliary{}; }, kTexture},
      {"texture with a constant colour",
       [](Subject& s) { s.make_texture(); s.program.constant_color = SharedText("amount"); }, kTexture},
      {"generator naming a colour",
       [](Subject& s) {
         s.program.kind = EffectKind::Generator;
         s.add(color_parameter("color", srgb(1, 1, 1)));
         s.program.constant_color = SharedText("color");
       },
       nullptr},
      {"generator naming a number",
       [](Subject& s) {
         // amount is a number parameter, so naming it as the constant colour fails.
         s.program.kind = EffectKind::Generator;
         s.program.constant_color = SharedText("amount");
       },
       kGenerator},
      {"adjustment with a constant colour",
       [](Subject& s) {
         // The colour parameter exists, but the program is still an adjustment, so the generator
         // rule fails.
         s.add(color_parameter("color", srgb(1, 1, 1)));
         s.program.constant_color = SharedText("color");
       },
       kGenerator},
      {"generator with a lookup",
       [](Subject& s) {
         s.program.kind = EffectKind::Generator;
         s.add(color_parameter("color", srgb(1, 1, 1)));
         s.program.constant_color = SharedText("color");
         // A lookup alone turns an otherwise valid generator invalid.
         s.add_lookup();
       },
       kGenerator},
      {"modules", [](Subject& s) { s.program.wgsl = ShaderModules{}; }, kModules},
      {"linked without sources", [](Subject& s) { s.program.wgsl = LinkedShader{}; }, kShader},
      {"empty inline", [](Subject& s) { s.program.wgsl = InlineShader{new_shader_source("")}; }, kShader},
      {"1,048,576 bytes in two sources",
       [](Subject& s) {
         // 1,000,000 + 48,576 is 1,048,576 bytes, accepted, so the size limit applies to the total
         // across linked sources.
         s.program.wgsl = LinkedShader{SharedArray<ShaderSource>(std::vector{
             new_shader_source(std::string(1'000'000, ' ')), new_shader_source(std::string(48'576, ' '))})};
       },
       nullptr},
      {"1,048,577 bytes in two sources",
       [](Subject& s) {
         // One byte more than the accepted case, split over the same two sources.
         s.program.wgsl = LinkedShader{SharedArray<ShaderSource>(std::vector{
             new_shader_source(std::string(1'000'000, ' ')), new_shader_source(std::string(48'577, ' '))})};
       },
       kShader},
  });
}

// Rejected with the header message: abi 4, an empty label, more than 8 passes, 65 parameters, 129
// constraints, a values count unlike the parameter count, and entries that are empty, longer than
// 128 bytes, start with a digit or hold a character other than an ASCII letter, digit or
// underscore.
TEST(ValidateEffectProgram, HeaderRulesShareOneMessage) {
  expect_cases({
      {"abi 4", [](Subject& s) { s.program.abi = 4; }, kHeader},
      {"empty label", [](Subject& s) { s.program.label.text = SharedText(); }, kHeader},
      {"9 passes", [](Subject& s) { s.program.passes = SharedArray<EffectPass>(passes(9)); }, kHeader},
      {"8 passes", [](Subject& s) { s.program.passes = SharedArray<EffectPass>(passes(8)); }, nullptr},
      {"65 parameters",
       [](Subject& s) {
         // The base already has 3 parameters, so 62 more make 65.
         for (int i = 3; i < 65; ++i) s.add(toggle_parameter("t" + std::to_string(i), false));
       },
       kHeader},
      {"129 constraints",
       [](Subject& s) {
         // Each iteration repeats the same pair; the result is the header message.
         for (int i = 0; i < 129; ++i) s.add_constraint("amount", "mode", 0);
       },
       kHeader},
      {"a value too few", [](Subject& s) { s.values.pop_back(); }, kHeader},
      {"entry _a9", [](Subject& s) { s.program.entry = SharedText("_a9"); }, nullptr},
      {"entry 9a", [](Subject& s) { s.program.entry = SharedText("9a"); }, kHeader},
      {"entry a-b", [](Subject& s) { s.program.entry = SharedText("a-b"); }, kHeader},
      {"entry with é", [](Subject& s) { s.program.entry = SharedText("quib_\xC3\xA9"); }, kHeader},
      {"empty entry", [](Subject& s) { s.program.entry = SharedText(); }, kHeader},
      {"entry of 128 bytes", [](Subject& s) { s.program.entry = SharedText(std::string(128, 'a')); }, nullptr},
      {"entry of 129 bytes", [](Subject& s) { s.program.entry = SharedText(std::string(129, 'a')); }, kHeader},
  });
}

// At most 16 pages, each with a unique, non-empty id of at most 128 bytes and a non-empty label; a
// parameter's page must be declared. Visibility must name another toggle or choice parameter, with
// a value of the same kind that exists among its options.
TEST(ValidateEffectProgram, PagesAndVisibility) {
  expect_cases({
      {"16 pages",
       [](Subject& s) {
         // 16 pages p0 to p15, accepted.
         for (int i = 0; i < 16; ++i) s.add_page("p" + std::to_string(i));
       },
       nullptr},
      {"17 pages",
       [](Subject& s) {
         // One page over the accepted 16.
         for (int i = 0; i < 17; ++i) s.add_page("p" + std::to_string(i));
       },
       "Too many effect pages"},
      {"a repeated page", [](Subject& s) { s.add_page("rgb"); s.add_page("rgb"); }, "Invalid effect page"},
      {"an empty page id", [](Subject& s) { s.add_page(""); }, "Invalid effect page"},
      {"a page id of 129 bytes", [](Subject& s) { s.add_page(std::string(129, 'p')); }, "Invalid effect page"},
      {"a page with an empty label", [](Subject& s) { s.add_page("rgb", ""); }, "Invalid effect page"},
      {"a parameter on a page", [](Subject& s) { s.add_page("rgb"); s.parameter(0).page = SharedText("rgb"); }, nullptr},
      {"a parameter on an unknown page",
       [](Subject& s) { s.add_page("rgb"); s.parameter(0).page = SharedText("red"); },
       "Unknown effect page"},
      {"visible with a toggle",
       [](Subject& s) { s.parameter(0).visible_when = EffectVisibility{SharedText("flag"), EffectValue{true}}; },
       nullptr},
      {"visible with a choice",
       [](Subject& s) {
         // ChoiceValue 1 is the second of the options a and b.
         s.parameter(0).visible_when = EffectVisibility{SharedText("mode"), EffectValue{ChoiceValue{1}}};
       },
       nullptr},
      {"visible with an unknown key",
       [](Subject& s) { s.parameter(0).visible_when = EffectVisibility{SharedText("x"), EffectValue{true}}; },
       "Unknown effect visibility parameter"},
      {"visible with itself",
       [](Subject& s) { s.parameter(2).visible_when = EffectVisibility{SharedText("flag"), EffectValue{true}}; },
       "Invalid effect visibility condition"},
      {"visible with a number",
       [](Subject& s) {
         // amount is a number, which cannot drive visibility.
         s.parameter(2).visible_when = EffectVisibility{SharedText("amount"), EffectValue{0.5f}};
       },
       "Invalid effect visibility condition"},
      {"a toggle value for a choice",
       [](Subject& s) { s.parameter(0).visible_when = EffectVisibility{SharedText("mode"), EffectValue{true}}; },
       "Invalid effect visibility condition"},
      {"a choice beyond the options",
       [](Subject& s) {
         // Index 2 is one past the last of the two options.
         s.parameter(0).visible_when = EffectVisibility{SharedText("mode"), EffectValue{ChoiceValue{2}}};
       },
       "Invalid effect visibility condition"},
  });
}

constexpr char kPass[] = "Invalid image pass";
constexpr char kFootprint[] = "Invalid parameter-derived sampling footprint";

// Sampling sized from one parameter's range, times scale, plus padding.
EffectSampling footprint(std::string_view key, float scale, std::uint32_t padding) {
  return ParameterSampling{SharedText(key), scale, padding};
}

// Terms copies of the term size with scale 1, plus padding.
EffectSampling sum_of(std::size_t terms, std::uint32_t padding) {
  return SumSampling{SharedArray<EffectSamplingParameter>(std::vector<EffectSamplingParameter>(
                         terms, EffectSamplingParameter{SharedText("size"), 1})),
                     padding};
}

// Neighbourhood radius is accepted up to 4096. A parameter footprint needs a number parameter with
// no negative range and a finite, non-negative scale. A sum needs 1 to 16 terms and a total of at
// most 4096. with_size keeps the default in range by using the minimum, or 0 when the minimum is
// negative.
TEST(ValidateEffectProgram, PassesAndTheirFootprints) {
  auto with_size = [](Subject& s, float min, float max) {
    // Default is max(min, 0), so a range of -1 to 10 still starts at 0.
    s.add(number_parameter("size", min, max, std::max(min, 0.0f)));
  };
  // Raising the padding from 0 to 1 turns the 4095.5 case from accepted to rejected. A scale of -0
  // is accepted while -1 is rejected, so the sign check does not count -0 as negative. For the
  // last case, 2048 + 2048 + padding 1 makes 4097, one over the limit.
  expect_cases({
      {"a document pass", [](Subject& s) { s.add_pass("quib_a", DocumentSampling{}); }, nullptr},
      {"an entry 1a", [](Subject& s) { s.add_pass("1a", DocumentSampling{}); }, kPass},
      {"radius 4096", [](Subject& s) { s.add_pass("quib_a", NeighborhoodSampling{4096}); }, nullptr},
      {"radius 4097", [](Subject& s) { s.add_pass("quib_a", NeighborhoodSampling{4097}); }, kPass},
      {"footprint 4095.5 + 1",
       [&](Subject& s) { with_size(s, 0, 4095.5f); s.add_pass("quib_a", footprint("size", 1, 0)); }, nullptr},
      {"footprint 4095.5 rounds up, + 1",
       [&](Subject& s) { with_size(s, 0, 4095.5f); s.add_pass("quib_a", footprint("size", 1, 1)); }, kFootprint},
      {"footprint of a parameter reaching below 0",
       [&](Subject& s) { with_size(s, -1, 10); s.add_pass("quib_a", footprint("size", 0, 0)); }, kFootprint},
      {"footprint of a toggle",
       [](Subject& s) { s.add_pass("quib_a", footprint("flag", 1, 0)); }, kFootprint},
      {"footprint with a negative scale",
       [&](Subject& s) { with_size(s, 0, 10); s.add_pass("quib_a", footprint("size", -1, 0)); }, kFootprint},
      {"footprint with the scale -0",
       [&](Subject& s) { with_size(s, 0, 10); s.add_pass("quib_a", footprint("size", -0.0f, 0)); }, nullptr},
      {"footprint with an infinite scale",
       [&](Subject& s) { with_size(s, 0, 10); s.add_pass("quib_a", footprint("size", kInfinity, 0)); }, kFootprint},
      {"a sum of 16 terms",
       [&](Subject& s) { with_size(s, 0, 10); s.add_pass("quib_a", sum_of(16, 2)); }, nullptr},
      {"a sum of 17 terms",
       [&](Subject& s) { with_size(s, 0, 10); s.add_pass("quib_a", sum_of(17, 2)); }, kFootprint},
      {"a sum of no terms", [&](Subject& s) { with_size(s, 0, 10); s.add_pass("quib_a", sum_of(0, 2)); }, kFootprint},
      {"a sum over 4096",
       [&](Subject& s) { with_size(s, 0, 2048); s.add_pass("quib_a", sum_of(2, 1)); }, kFootprint},
  });
}

// Error texts for lookup shape and lookup dependencies.
constexpr char kPreparation[] = "Invalid or oversized effect preparation";
constexpr char kDependency[] = "Unknown or duplicate preparation dependency";

// Wraps each string as SharedText in a new shared list.
SharedArray<SharedText> texts(std::vector<std::string> items) {
  std::vector<SharedText> shared;
  for (const std::string& item : items) shared.emplace_back(item);
  return SharedArray<SharedText>(std::move(shared));
}

// Up to 8 lookups. Each needs 1 to 4096 values, a shader of at most 262,144 bytes, an identifier
// entry, and a workgroup size product from 1 to 256 with no overflow. Dependencies number at most
// 64, are unique and name existing parameters that are not colour lookups. Shader modules give the
// shared modules message; a linked shader with no sources is accepted here.
TEST(ValidateEffectProgram, LookupsAndTheirDependencies) {
  expect_cases({
      {"one lookup", [](Subject& s) { s.add_lookup(); }, nullptr},
      {"9 lookups",
       [](Subject& s) {
         for (int i = 0; i < 9; ++i) s.add_lookup();
       },
       "Too many effect lookup tables"},
      {"no values", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.values = 0; }); }, kPreparation},
      {"4097 values", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.values = 4097; }); }, kPreparation},
      {"modules", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.wgsl = ShaderModules{}; }); }, kModules},
      {"no sources", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.wgsl = LinkedShader{}; }); }, nullptr},
      {"262,145 bytes",
       [](Subject& s) {
         // One byte over 262,144 in a single inline source.
         s.add_lookup([](EffectLookup& l) { l.wgsl = InlineShader{new_shader_source(std::string(262'145, ' '))}; });
       },
       kPreparation},
      {"an entry a.b", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.entry = SharedText("a.b"); }); }, kPreparation},
      {"workgroup size 256", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.workgroup_size = {256, 1, 1}; }); }, nullptr},
      {"workgroup size 512", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.workgroup_size = {16, 16, 2}; }); }, kPreparation},
      {"workgroup size 0", [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.workgroup_size = {0, 1, 1}; }); }, kPreparation},
      {"workgroup size overflowing",
       [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.workgroup_size = {65536, 65536, 1}; }); }, kPreparation},
      // 3 x 2863311531 wraps around to 1.
      {"workgroups overflowing to 1 when wrapped",
       [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.workgroups = {3, 2863311531u, 1}; }); }, kPreparation},
      {"65 dependencies",
       [](Subject& s) {
         // All 65 entries repeat amount, yet the shape message wins over the duplicate message, so
         // the count is checked first.
         s.add_lookup([](EffectLookup& l) { l.dependencies = texts(std::vector<std::string>(65, "amount")); });
       },
       kPreparation},
      {"known dependencies",
       [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.dependencies = texts({"amount", "flag"}); }); },
       nullptr},
      {"a repeated dependency",
       [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.dependencies = texts({"amount", "amount"}); }); },
       kDependency},
      {"an unknown dependency",
       [](Subject& s) { s.add_lookup([](EffectLookup& l) { l.dependencies = texts({"x"}); }); }, kDependency},
      {"a dependency on a colour lookup",
       [](Subject& s) {
         // The dependency message wins even though this colour lookup lacks its auxiliary
         // declaration.
         s.add(lut3d_parameter("resource"));
         s.add_lookup([](EffectLookup& l) { l.dependencies = texts({"resource"}); });
       },
       kDependency},
  });
}

constexpr char kTime[] = "Time-aware effects require Animate and Time parameters";

// A time-aware program needs an animate toggle and a time number whose value is finite and
// non-negative, with -0 allowed. Parameter keys are unique and at most 128 bytes; defaults and
// values must fit the parameter's range and kind.
TEST(ValidateEffectProgram, TimeParametersAndParameterValues) {
  expect_cases({
      {"time 0", [](Subject& s) { s.make_time_aware(); }, nullptr},
      {"time -0", [](Subject& s) { s.make_time_aware(EffectValue{-0.0f}); }, nullptr},
      {"time -1", [](Subject& s) { s.make_time_aware(EffectValue{-1.0f}); }, kTime},
      {"time infinite", [](Subject& s) { s.make_time_aware(EffectValue{kInfinity}); }, kTime},
      {"time as a toggle", [](Subject& s) { s.make_time_aware(EffectValue{true}); }, kTime},
      {"no animate toggle",
       [](Subject& s) {
         s.make_time_aware();
         // Index 3 is the animate toggle from make_time_aware; renaming it leaves no animate key.
         s.parameter(3).key = SharedText("animated");
       },
       kTime},
      {"a repeated key",
       [](Subject& s) { s.add(toggle_parameter("flag", true)); }, "Duplicate effect parameter"},
      {"a default out of range",
       [](Subject& s) { s.parameter(0).default_value = EffectValue{2.0f}; }, "Invalid effect parameter value"},
      {"a value out of range", [](Subject& s) { s.values[0] = EffectValue{2.0f}; }, "Invalid effect parameter value"},
      {"a value of another kind", [](Subject& s) { s.values[2] = EffectValue{0.0f}; }, "Invalid effect parameter value"},
      {"a key of 129 bytes",
       [](Subject& s) { s.parameter(0).key = SharedText(std::string(129, 'k')); }, "Invalid effect parameter metadata"},
  });
}

// Both the defaults and the values must keep upper minus lower at least as large as the gap. The
// gap must be non-negative and not NaN. Both keys must exist and differ, and both parameters must
// be numeric. pair places low at index 3 and high at index 4.
TEST(ValidateEffectProgram, OrderedNumberConstraints) {
  auto pair = [](Subject& s, float low, float high) {
    s.add(number_parameter("low", 0, 10, low));
    s.add(number_parameter("high", 0, 10, high));
  };
  expect_cases({
      {"gap 0 with equal values", [&](Subject& s) { pair(s, 2, 2); s.add_constraint("low", "high", 0); }, nullptr},
      {"gap 1 kept", [&](Subject& s) { pair(s, 2, 3); s.add_constraint("low", "high", 1); }, nullptr},
      {"gap 1 broken by the values",
       [&](Subject& s) {
         pair(s, 2, 3);
         s.add_constraint("low", "high", 1);
         // 2.5 - 2 is 0.5, below the gap of 1, while the defaults 2 and 3 keep it.
         s.values[4] = EffectValue{2.5f};
       },
       "Invalid ordered parameter range"},
      {"gap 1 broken by the defaults",
       [&](Subject& s) {
         pair(s, 2, 2.5f);
         s.add_constraint("low", "high", 1);
         // The values 2 and 3 keep the gap, but the defaults 2 and 2.5 leave only 0.5.
         s.values[4] = EffectValue{3.0f};
       },
       "Invalid ordered parameter range"},
      {"a negative gap", [&](Subject& s) { pair(s, 2, 3); s.add_constraint("low", "high", -1); }, "Invalid ordered parameter range"},
      {"a NaN gap", [&](Subject& s) { pair(s, 2, 3); s.add_constraint("low", "high", kNaN); }, "Invalid ordered parameter range"},
      {"an unknown key", [&](Subject& s) { pair(s, 2, 3); s.add_constraint("low", "x", 0); }, "Unknown constrained parameter"},
      {"a parameter and itself", [&](Subject& s) { pair(s, 2, 3); s.add_constraint("low", "low", 0); }, "A parameter cannot constrain itself"},
      {"a toggle", [&](Subject& s) { pair(s, 2, 3); s.add_constraint("flag", "high", 0); }, "Ordered parameters must be numeric"},
  });
}

// Each case breaks two or more rules at once and expects the message of the one checked first.
TEST(ValidateEffectProgram, ReportsTheFirstFailingRule) {
  expect_cases({
      // The lookup rules come before the parameter rules.
      {"a repeated key and an unknown dependency",
       [](Subject& s) {
         s.add(toggle_parameter("flag", true));
         s.add_lookup([](EffectLookup& l) { l.dependencies = texts({"x"}); });
       },
       kDependency},
      // The period rule comes first of all.
      {"everything wrong",
       [](Subject& s) {
         // abi, period, shader and value count are all wrong; only the period message is reported.
         s.program.abi = 1;
         s.program.period = 1;
         s.program.wgsl = ShaderModules{};
         s.values.clear();
       },
       kPeriod},
      // The shader comes before the header.
      {"modules and abi 4",
       [](Subject& s) {
         s.program.abi = 4;
         s.program.wgsl = ShaderModules{};
       },
       kModules},
      // Constraints come before the colour lookup.
      {"a broken constraint and an undeclared colour lookup",
       [](Subject& s) {
         s.add(lut3d_parameter("resource"));
         s.add_constraint("amount", "amount", 0);
       },
       "A parameter cannot constrain itself"},
      {"an undeclared colour lookup",
       [](Subject& s) { s.add(lut3d_parameter("resource")); }, "Color lookup requires its auxiliary declaration"},
  });
}

// Adds three size parameters so only the second, ranging 0 to 8, qualifies: 8 x 1.5 gives 12.
TEST(ProgramValidationHelpers, FootprintsAndValuesByKey) {
  Subject subject = base_subject();
  subject.add(number_parameter("size", -1, 5, 0));
  subject.add(number_parameter("size", 0, 8, 0));
  subject.add(number_parameter("size", 0, 100, 0));
  const EffectProgram& program = subject.program;
  // The first number parameter named "size" that cannot go negative.
  EXPECT_EQ(parameter_footprint(program, "size", 1.5f), 12.0);
  // flag is a toggle, so it has no footprint.
  EXPECT_EQ(parameter_footprint(program, "flag", 1), std::nullopt);
  EXPECT_EQ(parameter_footprint(program, "size", kNaN), std::nullopt);
  // 3 + 8 x 1 + 1 x 2 is 13: padding plus each term's maximum times its scale.
  std::vector<EffectSamplingParameter> terms = {{SharedText("size"), 1}, {SharedText("amount"), 2}};
  EXPECT_EQ(sum_footprint(program, terms, 3), 3 + 8 + 2.0);
  // A single toggle term makes the whole sum empty.
  terms.push_back({SharedText("flag"), 1});
  EXPECT_EQ(sum_footprint(program, terms, 3), std::nullopt);
  // The result points into values at the parameter's index, 1 for mode.
  EXPECT_EQ(value_by_key(program, subject.values, "mode"), &subject.values[1]);
  // With only one value, index 1 for mode lies past the span.
  EXPECT_EQ(value_by_key(program, std::span(subject.values).first(1), "mode"), nullptr);
  EXPECT_EQ(value_by_key(program, subject.values, "x"), nullptr);
}

}  // namespace
}  // namespace quib::program_validation_test
