/*
 * Builds the fixtures the effect-model tests share: a small texture catalogue read from two inline
 * JSON programs, helpers that build adjustment programs and parameters in code, and the read-back
 * checker that adds the position to an expected error. test_catalog asks a CatalogSlot for the
 * catalogue and passes it a factory that constructs one. install_test_texture_catalog hands that
 * same accessor to install_texture_catalog, so test_texture_program and the model's reader look
 * programs up through one function. Parameters built here use their key as a literal label, so a
 * test supplies only a key, a kind and a default.
 */
#include "tests/layer-core/effect_model/effect_test_support.h"

#include <gtest/gtest.h>

#include <map>

#include "layer-core/effect_model/catalog_slot.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/texture_catalog.h"

namespace quib::testing {
namespace {

// The "drawing" program has three number parameters. Their defaults, 0.35, 35 and 1, are the
// values the paper-source tests expect when a texture gives no values. Only seed carries a
// dimension.
constexpr std::string_view kDrawingProgram = R"({
  "abi": 5, "id": "drawing", "label": "Drawing", "kind": "texture", "period": 64,
  "wgsl": "fn quib_drawing() {}", "entry": "quib_drawing",
  "parameters": [
    {"key": "tooth", "label": "Tooth",
     "kind": {"kind": "number", "min": 0, "max": 1, "step": 0.01, "decimals": 2, "unit": ""},
     "default": {"kind": "number", "value": 0.35}},
    {"key": "finish", "label": "Finish",
     "kind": {"kind": "number", "min": 0, "max": 100, "step": 1, "decimals": 0, "unit": "%"},
     "default": {"kind": "number", "value": 35}},
    {"key": "seed", "label": "Seed", "dimension": "count",
     "kind": {"kind": "number", "min": 0, "max": 16777215, "step": 1, "decimals": 0, "unit": ""},
     "default": {"kind": "number", "value": 1}}
  ]
})";

// The "laid" program has a choice over two options, defaulting to index 0, and a toggle defaulting
// to false. A choice value of 2 is therefore past its options.
constexpr std::string_view kLaidProgram = R"({
  "abi": 5, "id": "laid", "label": "Laid", "kind": "texture", "period": 128,
  "wgsl": "fn quib_laid() {}", "entry": "quib_laid",
  "parameters": [
    {"key": "pattern", "label": "Pattern", "kind": {"kind": "choice", "options": ["lines", "grid"]},
     "default": {"kind": "choice", "value": 0}},
    {"key": "invert", "label": "Invert", "kind": {"kind": "toggle"},
     "default": {"kind": "toggle", "value": false}}
  ]
})";

// Serves the two programs above by id. Lookup is exact and case-sensitive, so "Drawing" finds
// nothing.
class TestTextureCatalog final : public TextureCatalog {
 public:
  // Reads each text with the model's own program parser and stops on an invariant if either fails,
  // so a broken fixture fails at once rather than leaving the catalogue short. Each program is
  // keyed by the id inside its JSON.
  TestTextureCatalog() {
    for (std::string_view text : {kDrawingProgram, kLaidProgram}) {
      Result<EffectProgramRef> program = read_json(text, parse_effect_program);
      require_invariant(program.has_value(), "the test texture programs read");
      programs_.emplace(std::string((*program)->id.view()), *program);
    }
  }
  // Returns a pointer into the map, or nullptr for an unknown id. Nothing changes the map after
  // construction.
  const EffectProgramRef* find_program(std::string_view id) const override {
    auto found = programs_.find(std::string(id));
    return found == programs_.end() ? nullptr : &found->second;
  }

 private:
  // Keyed by std::string with the default comparator, so find_program builds a std::string from
  // the view for each lookup.
  std::map<std::string, EffectProgramRef> programs_;
};

CatalogSlot<TestTextureCatalog> test_catalog_slot("the test texture catalogue");

// Has the form install_texture_catalog is given, so the installed catalogue and
// test_texture_program both reach the slot.
const TextureCatalog& test_catalog() {
  return test_catalog_slot.get([] { return TestTextureCatalog(); });
}

EffectParameter parameter_of(std::string_view key, EffectParameterKind kind, EffectValue value) {
  EffectParameter parameter;
  parameter.key = SharedText(key);
  parameter.label = ResourceLabel{ResourceLabel::Form::Literal, SharedText(key)};
  parameter.kind = std::move(kind);
  parameter.default_value = std::move(value);
  return parameter;
}

}  // namespace

// A failed read records a non-fatal gtest failure with the text and the error, so the calling test
// goes on and fails again on its own checks.
EffectValue value_of(std::string_view text) {
  Result<EffectValue> value = read_json(text, read_effect_value);
  if (!value) {
    ADD_FAILURE() << text << ": " << value.error();
    return EffectValue{0.0f};
  }
  return std::move(*value);
}

// Uses a string sink, so the result is exactly what the writer emits; for example, a number 16
// comes out as 16.0.
std::string text_of(const EffectValue& value) { return written(serialize_effect_value, value); }

void install_test_texture_catalog() { install_texture_catalog(test_catalog); }

// Dereferences without a check, so the id must be one the catalogue holds: "drawing" or "laid".
const EffectProgramRef& test_texture_program(std::string_view id) {
  return *test_catalog().find_program(id);
}

// Sets abi 5, id "test", a literal label, the adjustment kind and an inline shader whose function
// name matches entry "quib_test". Only the parameters vary from call to call.
EffectProgram adjustment_program(std::vector<EffectParameter> parameters) {
  EffectProgram program;
  program.abi = 5;
  program.id = SharedText("test");
  program.label = ResourceLabel{ResourceLabel::Form::Literal, SharedText("Test")};
  program.kind = EffectKind::Adjustment;
  program.wgsl = InlineShader{new_shader_source("fn quib_test() {}")};
  program.entry = SharedText("quib_test");
  program.parameters = shared(std::move(parameters));
  return program;
}

// Step 0.01, two decimals and no unit are fixed, whatever range is given.
EffectParameter number_parameter(std::string_view key, float min, float max, float value) {
  return parameter_of(key, NumberParameterKind{min, max, 0.01f, 2, SharedText()}, EffectValue{value});
}

EffectParameter toggle_parameter(std::string_view key, bool value) {
  return parameter_of(key, ToggleParameterKind{}, EffectValue{value});
}

// The value is an option index and is not compared with the number of options here.
EffectParameter choice_parameter(std::string_view key, std::vector<std::string_view> options,
                                 std::uint32_t value) {
  std::vector<EffectOption> items;
  for (std::string_view option : options) items.emplace_back(SharedText(option));
  return parameter_of(key, ChoiceParameterKind{shared(std::move(items))},
                      EffectValue{ChoiceValue{value}});
}

EffectParameter color_parameter(std::string_view key, RgbColor value) {
  return parameter_of(key, ColorParameterKind{}, EffectValue{value});
}

EffectParameter lut3d_parameter(std::string_view key) {
  return parameter_of(key, Lut3dParameterKind{}, EffectValue{Lut3dValue{}});
}

RgbColor srgb(float r, float g, float b, float a) {
  return RgbColor{WorkingSpace::Srgb, {r, g, b, a}, std::nullopt};
}

std::vector<EffectValue> defaults_of(const EffectProgram& program) {
  return default_effect_values(program.parameters.items());
}

}  // namespace quib::testing

namespace quib::testing {

void expect_read_backs(const std::vector<ReadBackCase>& cases) {
  for (const ReadBackCase& c : cases) {
    // A case counts as failed when its outcome differs from the expected result. A correct success
    // then matches result as it stands, and an error matches only with its position added.
    std::string outcome = c.read_back(c.text);
    EXPECT_EQ(outcome, expected_outcome(c, outcome != c.result)) << c.text;
  }
}

std::string expected_outcome(const ReadBackCase& c, bool failed) {
  if (!failed) return c.result;
  // kAtEnd is 0, so column 0 gives the text's size, which is its last byte counted from 1. A
  // negative column -n gives size - n, and a positive column stands as given. For example, a
  // 20-byte text with column -2 gives column 18.
  std::size_t column = c.column <= kAtEnd ? c.text.size() - static_cast<std::size_t>(-c.column)
                                          : static_cast<std::size_t>(c.column);
  return c.result + " at line 1 column " + std::to_string(column);
}

}  // namespace quib::testing
