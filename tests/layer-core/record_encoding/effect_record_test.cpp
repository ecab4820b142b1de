/*
 * Tests effect filter encoding: encode_filter_record on built-in and custom programs,
 * encode_effect_value for each value kind, builtin_filter_version, and effect_string_from_json.
 * Every result is reduced by outcome to a single string, either JSON text or the error. An
 * unchanged built-in catalog entry encodes as a reference by id and version and adds no resource.
 * A custom program is written out in full, and its shader goes into the inventory as a resource.
 * The parameterised cases edit a one-parameter custom program and record which edits the encoder
 * refuses.
 */
#include "layer-core/record_encoding/effect_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "tests/layer-core/effect_model/effect_test_support.h"
#include "tests/layer-core/package_records/package_json_text.h"

namespace quib::effect_record_test {
namespace {

using testing::json_text;

std::string outcome(const Result<PackageJson>& result) { return result ? json_text(*result) : result.error(); }

std::string filter_text(EffectProgram program) {
  // Custom programs need the Private context, so every filter_text call uses it.
  PackageInventory inventory = new_package_inventory(false, RecordContext::Private);
  return outcome(encode_filter_record(std::make_shared<const EffectProgram>(std::move(program)), inventory));
}

std::string builtin_text(std::string_view id) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  const EffectDefinition* entry = find_catalog_entry(builtin_filter_catalog(), id);
  EXPECT_NE(entry, nullptr) << id;
  // Built-ins are encoded in the Package context, which refuses custom programs, so the test also
  // shows that catalog entries are not treated as custom.
  std::string text = outcome(encode_filter_record(entry->program, inventory));
  // A built-in reference adds nothing to the inventory.
  EXPECT_TRUE(inventory.resources.empty());
  return text;
}

std::vector<EffectParameter> parameters_of(const EffectProgram& program) {
  // Copies the shared parameter list into an editable vector; the edited copy is wrapped again
  // with testing::shared.
  return {program.parameters.begin(), program.parameters.end()};
}

TEST(EffectRecord, UnchangedBuiltinsAreReferences) {
  // The versions match what builtin_filter_version returns in FilterVersions.
  EXPECT_EQ(builtin_text("gradient_fill"), R"({"builtin":"gradient_fill","version":2})");
  EXPECT_EQ(builtin_text("vignette"), R"({"builtin":"vignette","version":1})");
}

TEST(EffectRecord, ChangedBuiltinKeepsItsIdReserved) {
  EffectProgram vignette = *find_catalog_entry(builtin_filter_catalog(), "vignette")->program;
  std::vector<EffectParameter> parameters = parameters_of(vignette);
  ASSERT_FALSE(parameters.empty());
  // Picks a float default when the kind is the variant's first alternative, otherwise true, so the
  // default is changed whatever the first parameter's kind is.
  parameters[0].default_value = parameters[0].kind.index() == 0 ? EffectValue{0.123f} : EffectValue{true};
  vignette.parameters = testing::shared(std::move(parameters));
  // A changed program that keeps a built-in id is refused instead of being written as a custom
  // filter.
  EXPECT_EQ(filter_text(std::move(vignette)), kReservedBuiltinFilterId);
}

TEST(EffectRecord, MinimalCustomProgram) {
  EffectProgram program = testing::adjustment_program();
  // The code entry refers to the inline shader by its source identity.
  const std::string shader = std::get<InlineShader>(program.wgsl).source.identity.hex();
  PackageInventory inventory = new_package_inventory(false, RecordContext::Private);
  EXPECT_EQ(outcome(encode_filter_record(std::make_shared<const EffectProgram>(program), inventory)),
            R"({"code":[{"ref":")" + shader + R"("}],"contract":"quib.filter/1","entry":"quib_test","key":"test",)"
            R"("kind":"adjustment","label":"Test","parameters":{},"slots":[]})");
  // The inline shader is the only resource and is stored as UTF-8 text.
  ASSERT_EQ(inventory.resources.size(), 1u);
  EXPECT_EQ(inventory.resources.begin()->second.type, "quib.wgsl/1");
  EXPECT_EQ(inventory.resources.begin()->second.encoding, "utf8");
}

TEST(EffectRecord, ParameterObjects) {
  EffectParameter amount = testing::number_parameter("amount", 0, 2, 0.5f);
  // CompositionPixels is written as the "length" dimension plus a "composition_pixels" reference;
  // Count below gets no reference.
  amount.dimension = ParameterDimension::CompositionPixels;
  EffectParameter count = testing::number_parameter("count", 1, 9, 3);
  count.dimension = ParameterDimension::Count;
  std::get<NumberParameterKind>(count.kind).unit = SharedText("px");
  EffectParameter mode = testing::choice_parameter("mode", {"soft", "hard"}, 1);
  EffectParameter tint = testing::color_parameter("tint", testing::srgb(1, 0, 0));
  tint.opaque = true;
  const std::string text = filter_text(testing::adjustment_program({amount, count, mode, tint}));
  // Whole-number bounds and defaults are written as floats (2.0, 3.0).
  EXPECT_NE(text.find(R"("amount":{"default":{"kind":"number","value":0.5},"dimension":"length",)"
                      R"("kind":{"kind":"number","max":2.0,"min":0.0},"label":"amount","reference":"composition_pixels"})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("count":{"default":{"kind":"number","value":3.0},"dimension":"count",)"
                      R"("kind":{"kind":"number","max":9.0,"min":1.0,"unit":"px"},"label":"count"})"),
            std::string::npos)
      << text;
  // The choice default is written as its option text, "hard", rather than as index 1.
  EXPECT_NE(text.find(R"("mode":{"default":{"kind":"choice","value":"hard"},"kind":{"kind":"choice",)"
                      R"("options":["soft","hard"]},"label":"mode"})"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("tint":{"default":{"kind":"color","value":{"rgba":[1.0,0.0,0.0,1.0]}},)"
                      R"("kind":{"kind":"color"},"label":"tint","opaque":true})"),
            std::string::npos)
      << text;
  // Slots list the parameter names in the order the parameters were given.
  EXPECT_NE(text.find(R"("slots":["amount","count","mode","tint"])"), std::string::npos) << text;
}

// A custom program changed by the case, and the encoder's verdict.
struct ProgramCase {
  const char* name;
  std::function<void(EffectProgram&)> change;
  const char* expected;
};

class CustomProgramChecks : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(CustomProgramChecks, Verdict) {
  // The base program has one number parameter with range 0 to 1 and default 0.5; the cases edit
  // it.
  EffectProgram program = testing::adjustment_program({testing::number_parameter("amount", 0, 1, 0.5f)});
  GetParam().change(program);
  const std::string text = filter_text(std::move(program));
  // Any successful record starts with "{" and is reduced to "ok", so only refusals are compared
  // word for word.
  EXPECT_EQ(text.starts_with("{") ? "ok" : text, GetParam().expected);
}

// Replaces parameter 0 through an edited copy. The copy must hold at least one parameter, which
// the base program provides.
void set_first_parameter(EffectProgram& program, const std::function<void(EffectParameter&)>& change) {
  std::vector<EffectParameter> parameters = parameters_of(program);
  change(parameters[0]);
  program.parameters = testing::shared(std::move(parameters));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CustomProgramChecks,
    ::testing::Values(
        ProgramCase{"MessageKeyLabel",
                    [](EffectProgram& p) { p.label.form = ResourceLabel::Form::Message; },
                    kCustomFiltersNeedLiteralLabels},
        ProgramCase{"MessageKeySectionOnly",
                    [](EffectProgram& p) {
                      // A message-form label on a parameter section alone is enough for the same
                      // refusal as one on the program label.
                      set_first_parameter(p, [](EffectParameter& parameter) {
                        parameter.section = ResourceLabel{ResourceLabel::Form::Message, SharedText("section.key")};
                      });
                    },
                    kCustomFiltersNeedLiteralLabels},
        ProgramCase{"TextureParameter",
                    [](EffectProgram& p) {
                      set_first_parameter(p, [](EffectParameter& parameter) {
                        // Texture parameters are refused in custom filters.
                        parameter.kind = TextureParameterKind{};
                        parameter.default_value = EffectValue{TextureValue{}};
                      });
                    },
                    kPaperTexturesAreBuiltIn},
        ProgramCase{"Id256Bytes", [](EffectProgram& p) { p.id = SharedText(std::string(256, 'a')); }, "ok"},
        ProgramCase{"Id257Bytes", [](EffectProgram& p) { p.id = SharedText(std::string(257, 'a')); },
                    "Unsupported effect string length"},
        ProgramCase{"UnresolvedModules",
                    [](EffectProgram& p) {
                      // Shader modules named by file, and not resolved to inline sources, cannot
                      // be encoded.
                      p.wgsl = ShaderModules{testing::shared(std::vector<SharedText>{SharedText("common.wgsl")})};
                    },
                    kUnresolvedEffectShaderModules},
        ProgramCase{"InvalidDefault",
                    [](EffectProgram& p) {
                      // A default of 5 lies outside the parameter's 0 to 1 range.
                      set_first_parameter(p, [](EffectParameter& parameter) { parameter.default_value = EffectValue{5.0f}; });
                    },
                    "Invalid effect parameter value"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EffectRecord, ValueForms) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Private);
  const EffectParameterKind three_options = ChoiceParameterKind{
      testing::shared(std::vector<EffectOption>{SharedText("a"), SharedText("b"), SharedText("c")})};
  // Choice index 2 is written as the third option, "c"; index 3 is one past the end and is
  // refused.
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{ChoiceValue{2}}, three_options, inventory)),
            R"({"kind":"choice","value":"c"})");
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{ChoiceValue{3}}, three_options, inventory)), kInvalidEffectChoice);
  // A choice value paired with a toggle kind has no options to index.
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{ChoiceValue{0}}, ToggleParameterKind{}, inventory)),
            kChoiceRequiresOptions);
  // An empty texture is written as a "none" object, and an empty LUT as null.
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{TextureValue{}}, TextureParameterKind{}, inventory)),
            R"({"kind":"texture","value":{"none":{}}})");
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{Lut3dValue{}}, Lut3dParameterKind{}, inventory)),
            R"({"kind":"lut3d","value":null})");
  // Curve points are written as two-element arrays of floats.
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{CurveValue{{{0, 0}, {1, 0.5f}}}}, CurveParameterKind{}, inventory)),
            R"({"kind":"curve","value":[[0.0,0.0],[1.0,0.5]]})");
  EXPECT_EQ(outcome(encode_effect_value(EffectValue{0.25f}, NumberParameterKind{}, inventory)),
            R"({"kind":"number","value":0.25})");
}

TEST(EffectRecord, FilterVersions) {
  for (std::string_view id : {"denoise", "posterize", "threshold", "domain_warp", "gradient_map", "kaleidoscope",
                              "gradient_fill"})
    EXPECT_EQ(builtin_filter_version(id), 2u) << id;
  // An empty id and a differently cased "Denoise" both get version 1, so the lookup is
  // case-sensitive and ids outside the version-2 list fall back to 1.
  for (std::string_view id : {"vignette", "paper", "", "Denoise"}) EXPECT_EQ(builtin_filter_version(id), 1u) << id;
}

TEST(EffectRecord, EffectStrings) {
  // A non-string value, an empty string, and one over 256 bytes are each refused with their own
  // message.
  EXPECT_EQ(effect_string_from_json(PackageJson::unsigned_integer(3)).error(), "Expected a string");
  EXPECT_EQ(effect_string_from_json(PackageJson::text("")).error(), "Invalid effect string");
  EXPECT_EQ(effect_string_from_json(PackageJson::text(std::string(256, 'x'))).value().size(), 256u);
  EXPECT_EQ(effect_string_from_json(PackageJson::text(std::string(257, 'x'))).error(),
            "Unsupported effect string length");
}

}  // namespace
}  // namespace quib::effect_record_test
