/*
 * Tests the built-in filter and texture catalogues and the resource table that their shader
 * sources come from. A fixture installs the texture catalogue before each test and offers filter
 * and texture lookups by id. Census tests pin counts of definitions, parameters, units, mappings
 * and distinct shader contents. Other tests check naming rules, byte-for-byte agreement between
 * the table and the source tree, shared module sources, the paper defaults, texture value reading,
 * which filters need a spatial reference, and single construction of each catalogue.
 */
#include "layer-core/effect_catalogs/builtin_catalogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "layer-core/effect_model/effect_equality.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/paper_source.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::builtin_catalogs_test {
namespace {

class BuiltinCatalogs : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with the built-in texture catalogue installed.
  void SetUp() override { install_builtin_texture_catalog(); }

  static const EffectDefinition& filter(std::string_view id) {
    // Looks up a filter by id and records a test failure naming the id when it is absent.
    const EffectDefinition* definition = find_catalog_entry(builtin_filter_catalog(), id);
    EXPECT_NE(definition, nullptr) << id;
    return *definition;
  }
  static const EffectDefinition& texture(std::string_view id) {
    const EffectDefinition* definition = find_catalog_entry(builtin_texture_catalog(), id);
    EXPECT_NE(definition, nullptr) << id;
    return *definition;
  }
};

template <typename Count>
std::map<std::string, int> tally(const EffectCatalog& catalog, Count count) {
  std::map<std::string, int> counts;
  for (const EffectDefinition& definition : catalog.definitions)
    for (const EffectParameter& parameter : definition.program->parameters.items()) count(parameter, counts);
  return counts;
}

// Every source a catalogue's programs and lookups hold, in order of appearance.
std::vector<ShaderSource> sources_of(const EffectCatalog& catalog) {
  std::vector<ShaderSource> sources;
  // Only linked shaders carry sources; an unresolved shader records a failure and adds nothing.
  auto add = [&](const EffectShader& shader) {
    const auto* linked = std::get_if<LinkedShader>(&shader);
    EXPECT_NE(linked, nullptr) << "a shader left unresolved";
    if (linked) sources.insert(sources.end(), linked->sources.begin(), linked->sources.end());
  };
  for (const EffectDefinition& definition : catalog.definitions) {
    add(definition.program->wgsl);
    // A program's lookups add their sources after the program's own, keeping appearance order.
    for (const EffectLookup& lookup : definition.program->lookups.items()) add(lookup.wgsl);
  }
  return sources;
}

std::set<const RasterContent*> distinct_contents(const std::vector<ShaderSource>& sources) {
  // Counts contents by pointer, so users sharing one RasterContent count once.
  std::set<const RasterContent*> contents;
  for (const ShaderSource& source : sources) contents.insert(source.content.get());
  return contents;
}

// The figures the catalogue's inventory states; the data must not drift from them.
TEST_F(BuiltinCatalogs, FilterCensus) {
  const EffectCatalog& filters = builtin_filter_catalog();
  EXPECT_EQ(filters.categories.size(), 8u);
  EXPECT_EQ(filters.definitions.size(), 57u);

  // The names follow the order of the parameter kind variant's alternatives, because index() picks
  // the name.
  const char* kKinds[] = {"number", "toggle", "choice", "color", "curve", "gradient", "lut3d", "texture"};
  // The kind counts total 254 + 19 + 12 + 6 + 4 + 2 + 1 + 1 = 299 parameters.
  EXPECT_EQ(tally(filters, [&](const EffectParameter& p, auto& c) { ++c[kKinds[p.kind.index()]]; }),
            (std::map<std::string, int>{{"number", 254}, {"toggle", 19}, {"color", 12}, {"choice", 6},
                                        {"curve", 4}, {"gradient", 2}, {"lut3d", 1}, {"texture", 1}}));
  const char* kDimensions[] = {"scalar", "count", "angle", "time", "source_pixels", "composition_pixels",
                               "normalized"};
  // The dimension counts also total 299; source_pixels and normalized do not occur.
  EXPECT_EQ(tally(filters, [&](const EffectParameter& p, auto& c) { ++c[kDimensions[int(p.dimension)]]; }),
            (std::map<std::string, int>{
                {"scalar", 220}, {"angle", 35}, {"composition_pixels", 34}, {"time", 8}, {"count", 2}}));
  // Units are counted for number parameters only: 128 + 47 + 35 + 34 + 8 + 2 = 254, the number
  // kind's count.
  EXPECT_EQ(tally(filters,
                  [](const EffectParameter& p, auto& c) {
                    if (p.number()) ++c[std::string(p.number()->unit.view())];
                  }),
            (std::map<std::string, int>{{"%", 128}, {"", 47}, {"°", 35}, {"px", 34}, {"s", 8}, {"EV", 2}}));
  // Linear 288 plus power with exponent 0.5 at 11 makes 299 again, so every parameter has one of
  // these two mappings.
  EXPECT_EQ(tally(filters,
                  [](const EffectParameter& p, auto& c) {
                    if (p.mapping.type == NumericMapping::Type::Power && p.mapping.exponent == 0.5) ++c["power"];
                    if (p.mapping.type == NumericMapping::Type::Linear) ++c["linear"];
                    if (p.opaque) ++c["opaque"];
                  }),
            (std::map<std::string, int>{{"power", 11}, {"linear", 288}, {"opaque", 10}}));

  // 26 programs have passes, 7 have exactly one lookup and none has more, 26 have a preview, and
  // none has presets.
  auto count = [&](auto has) { return std::ranges::count_if(filters.definitions, has); };
  EXPECT_EQ(count([](const EffectDefinition& d) { return !d.program->passes.empty(); }), 26);
  EXPECT_EQ(count([](const EffectDefinition& d) { return d.program->lookups.size() == 1; }), 7);
  EXPECT_EQ(count([](const EffectDefinition& d) { return d.program->lookups.size() > 1; }), 0);
  EXPECT_EQ(count([](const EffectDefinition& d) { return d.preview.has_value(); }), 26);
  EXPECT_EQ(count([](const EffectDefinition& d) { return !d.presets.empty(); }), 0);
  // The filters' sources span 12 distinct contents.
  EXPECT_EQ(distinct_contents(sources_of(filters)).size(), 12u);
}

TEST_F(BuiltinCatalogs, TextureCensus) {
  const EffectCatalog& textures = builtin_texture_catalog();
  ASSERT_EQ(textures.categories.size(), 1u);
  EXPECT_EQ(textures.categories[0].id, "paper");
  EXPECT_EQ(textures.categories[0].label.text, "Paper");
  // 18 texture programs with 61 parameters and 38 presets in all, over 19 distinct shader
  // contents.
  EXPECT_EQ(textures.definitions.size(), 18u);
  std::size_t parameters = 0;
  std::size_t presets = 0;
  for (const EffectDefinition& definition : textures.definitions) {
    parameters += definition.program->parameters.size();
    presets += definition.presets.size();
  }
  EXPECT_EQ(parameters, 61u);
  EXPECT_EQ(presets, 38u);
  EXPECT_EQ(distinct_contents(sources_of(textures)).size(), 19u);
}

// The rules that every built-in program follows, whatever its own content.
TEST_F(BuiltinCatalogs, EveryProgramFollowsTheNamingRules) {
  // These three are generators; every other filter is an adjustment.
  const std::set<std::string_view> generators = {"solid_color", "paper", "gradient_fill"};
  for (const EffectDefinition& definition : builtin_filter_catalog().definitions) {
    const EffectProgram& program = *definition.program;
    // Labels use hyphens where ids use underscores: gaussian_blur needs entry quib_gaussian_blur
    // and label resources-filter-gaussian-blur.
    std::string hyphenated(program.id.view());
    std::ranges::replace(hyphenated, '_', '-');
    EXPECT_EQ(program.abi, 5u) << program.id.view();
    EXPECT_EQ(program.entry.view(), "quib_" + std::string(program.id.view()));
    EXPECT_EQ(program.label.form, ResourceLabel::Form::Message);
    EXPECT_EQ(program.label.text.view(), "resources-filter-" + hyphenated);
    EXPECT_EQ(program.kind, generators.contains(program.id.view()) ? EffectKind::Generator : EffectKind::Adjustment)
        << program.id.view();
    EXPECT_FALSE(program.period.has_value()) << program.id.view();
    if (!program.passes.empty()) {
      // A multi-pass program ends with a pass that runs the program's own entry.
      EXPECT_EQ(program.passes.items().back().entry, program.entry);
    }
    for (const EffectLookup& lookup : program.lookups.items())
      EXPECT_TRUE(lookup.entry.view().starts_with("quib_prepare_")) << program.id.view();
  }
  for (const EffectDefinition& definition : builtin_texture_catalog().definitions) {
    const EffectProgram& program = *definition.program;
    EXPECT_EQ(program.entry.view(), "quib_" + std::string(program.id.view()));
    EXPECT_EQ(program.kind, EffectKind::Texture);
    EXPECT_EQ(definition.category, "paper");
    EXPECT_EQ(definition.icon, "paper");
    EXPECT_FALSE(definition.preview.has_value());
    // Textures have a period of 64, 128 or 175, while filters have none.
    EXPECT_TRUE(program.period == 64.0f || program.period == 128.0f || program.period == 175.0f)
        << program.id.view();
    // Every texture ends with a seed parameter labelled Variation, of count dimension, with a
    // maximum of 16777215.
    const EffectParameter& seed = program.parameters.items().back();
    EXPECT_EQ(seed.key, "seed");
    EXPECT_EQ(seed.label.text, "Variation");
    EXPECT_EQ(seed.dimension, ParameterDimension::Count);
    EXPECT_EQ(seed.number()->max, 16777215.0f);
  }
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  // Reads a whole file in binary mode; a file that cannot be opened yields an empty vector.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(BuiltinCatalogs, ResourceTableHoldsTheFilesOfTheTreeByteForByte) {
  // Rows are compared with the files of the builtin folder in the source tree.
  const std::filesystem::path folder = std::filesystem::path(QUIB_SOURCE_DIR) / "layer-core/effect_catalogs/builtin";
  ResourceTable table = builtin_resource_table();
  ASSERT_EQ(table.size(), 33u);
  // 33 rows, sorted strictly by name: adjacent_find finds no equal neighbours.
  EXPECT_TRUE(std::ranges::is_sorted(table, std::less<>(), &BuiltinResource::name));
  EXPECT_EQ(std::ranges::adjacent_find(table, {}, &BuiltinResource::name), table.end());
  for (const BuiltinResource& row : table) {
    EXPECT_TRUE(std::ranges::equal(row.contents, file_bytes(folder / row.name))) << row.name;
    std::string_view text(reinterpret_cast<const char*>(row.contents.data()), row.contents.size());
    // Visits every line feed, and each one must follow a carriage return. A row with bare LF
    // endings fails, and so does one starting with a line feed, through at == 0.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
      ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << row.name << ": a line feed without a carriage return";
  }
}

TEST_F(BuiltinCatalogs, EveryModuleRowIsNamedByTheCatalogues) {
  std::set<std::string> module_texts;
  // Compares texts rather than names: every module a catalogue links must equal some .wgsl row,
  // and every .wgsl row must be used.
  for (const EffectCatalog* catalog : {&builtin_filter_catalog(), &builtin_texture_catalog()})
    for (const ShaderSource& source : sources_of(*catalog)) module_texts.insert(std::string(shader_text(source)));
  std::set<std::string> row_texts;
  for (const BuiltinResource& row : builtin_resource_table())
    if (row.name.ends_with(".wgsl")) row_texts.emplace(row.contents.begin(), row.contents.end());
  // There are 31 distinct .wgsl texts.
  EXPECT_EQ(row_texts.size(), 31u);
  EXPECT_EQ(module_texts, row_texts);
}

TEST_F(BuiltinCatalogs, EveryUserOfAModuleSharesOneSource) {
  std::vector<ShaderSource> filter_sources = sources_of(builtin_filter_catalog());
  // Fetches color.wgsl by name, so its text can be compared with each filter source.
  Result<SharedBytes> color = find_builtin_resource(builtin_resource_table(), "color.wgsl");
  ASSERT_TRUE(color.has_value());
  const std::string_view color_text(reinterpret_cast<const char*>((*color)->data()), (*color)->size());
  std::vector<ShaderSource> color_users;
  std::ranges::copy_if(filter_sources, std::back_inserter(color_users),
                       [&](const ShaderSource& source) { return shader_text(source) == color_text; });
  // 50 filter sources hold the color module text, and all of them share the first one's content
  // pointer and identity.
  ASSERT_EQ(color_users.size(), 50u);
  for (const ShaderSource& user : color_users) {
    EXPECT_EQ(user.content, color_users[0].content);
    EXPECT_EQ(user.identity, color_users[0].identity);
  }

  std::set<const RasterContent*> filter_contents = distinct_contents(filter_sources);
  // No texture source reuses a filter's content object.
  for (const RasterContent* content : distinct_contents(sources_of(builtin_texture_catalog())))
    EXPECT_FALSE(filter_contents.contains(content));
}

TEST_F(BuiltinCatalogs, PaperHasItsDocumentedDefaults) {
  const EffectCatalog& filters = builtin_filter_catalog();
  const EffectDefinition* paper = find_catalog_entry(filters, "paper");
  // paper is the filter at index 55, and lookup matches the exact id: Paper and drawing find
  // nothing.
  ASSERT_EQ(paper, &filters.definitions[55]);
  EXPECT_EQ(find_catalog_entry(filters, "Paper"), nullptr);
  EXPECT_EQ(find_catalog_entry(filters, "drawing"), nullptr);

  // The defaults are a white sRGB colour, the drawing texture, then the numbers 0, 225 and 100.
  EffectInstance instance = effect_with_defaults(paper->program);
  EXPECT_EQ(instance.program, paper->program);
  ASSERT_EQ(instance.values.size(), 5u);
  const RgbColor* color = instance.values[0].get_if<RgbColor>();
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->space, WorkingSpace::Srgb);
  EXPECT_EQ(color->rgba, (std::array<float, 4>{1, 1, 1, 1}));
  const TextureValue* texture_value = instance.values[1].get_if<TextureValue>();
  ASSERT_TRUE(texture_value && texture_value->source);
  const TexturePaper& drawing = std::get<TexturePaper>(*texture_value->source);
  EXPECT_EQ(drawing.program, texture("drawing").program);
  // The default texture value writes out the same as the short form that names only the drawing
  // program.
  EXPECT_EQ(testing::text_of(EffectValue{*texture_value}),
            testing::text_of(testing::value_of(R"({"kind": "texture", "value": {"program": "drawing"}})")));
  EXPECT_EQ(testing::text_of(instance.values[2]), testing::text_of(testing::value_of("[\"number\", 0]")));
  EXPECT_EQ(testing::text_of(instance.values[3]), testing::text_of(testing::value_of("[\"number\", 225]")));
  EXPECT_EQ(testing::text_of(instance.values[4]), testing::text_of(testing::value_of("[\"number\", 100]")));
}

TEST_F(BuiltinCatalogs, TextureValuesResolveAgainstTheBuiltinTextures) {
  struct Case {
    std::string value;
    std::string error;
  };
  // The object form, with or without an empty values list, and the one-element array form all
  // resolve to drawing with its defaults. One value, three values that fail validation, a
  // differently cased name and a filter id all fail.
  const std::vector<Case> cases = {
      {R"({"program": "drawing"})", ""},
      {R"({"program": "drawing", "values": []})", ""},
      {R"(["drawing"])", ""},
      {R"({"program": "drawing", "values": [["number", 0.5]]})", "Unsupported or invalid effect program"},
      {R"({"program": "drawing", "values": [["number", 2], ["number", 35], ["number", 1]]})",
       "Invalid effect parameter value"},
      {R"({"program": "Drawing"})", "Unknown texture program"},
      {R"({"program": "paper"})", "Unknown texture program"},
  };
  for (const Case& c : cases) {
    Result<EffectValue> value =
        testing::read_json(R"({"kind": "texture", "value": )" + c.value + "}", read_effect_value);
    if (!c.error.empty()) {
      // Only the error's prefix is compared, so extra detail after it is allowed.
      EXPECT_EQ(value ? std::string() : value.error().substr(0, c.error.size()), c.error) << c.value;
      continue;
    }
    ASSERT_TRUE(value.has_value()) << c.value << ": " << value.error();
    const TexturePaper& paper = std::get<TexturePaper>(*value->get_if<TextureValue>()->source);
    EXPECT_EQ(paper.program, texture("drawing").program) << c.value;
    ASSERT_EQ(paper.values.size(), 3u) << c.value;
    // drawing's default values are 0.35, 35 and 1.
    EXPECT_EQ(*paper.values[0].get_if<float>(), 0.35f);
    EXPECT_EQ(*paper.values[1].get_if<float>(), 35.0f);
    EXPECT_EQ(*paper.values[2].get_if<float>(), 1.0f);
  }
}

TEST_F(BuiltinCatalogs, OnlyUnchangedBuiltinTexturesArePaperSources) {
  const EffectProgramRef& drawing = texture("drawing").program;
  std::vector<EffectValue> defaults = default_effect_values(drawing->parameters.items());
  EXPECT_TRUE(check_builtin_texture_source(TexturePaper{drawing, defaults}));
  // A copy of the program also passes, so the check goes by program content, not by pointer.
  EXPECT_TRUE(check_builtin_texture_source(TexturePaper{std::make_shared<EffectProgram>(*drawing), defaults}));

  EffectProgram changed = *drawing;
  std::vector<EffectParameter> parameters(changed.parameters.begin(), changed.parameters.end());
  // Changing one default from 35 to 36, or changing the id, means the source is no longer a
  // built-in texture.
  parameters[1].default_value = EffectValue{36.0f};
  changed.parameters = SharedArray(std::move(parameters));
  EXPECT_EQ(check_builtin_texture_source(TexturePaper{std::make_shared<EffectProgram>(changed), defaults}).error(),
            kPaperTexturesBuiltIn);
  EffectProgram renamed = *drawing;
  renamed.id = SharedText("sketch");
  EXPECT_EQ(check_builtin_texture_source(TexturePaper{std::make_shared<EffectProgram>(renamed), defaults}).error(),
            kPaperTexturesBuiltIn);
}

TEST_F(BuiltinCatalogs, PreviewsAndPresetsKeepTheirValues) {
  const EffectDefinition& levels = filter("levels");
  ASSERT_TRUE(levels.preview.has_value());
  // Preview and preset values applied through effect_with_values must read back unchanged: 0.1 and
  // 0.9 for the levels preview, and 3.8 first for fabric's burlap preset.
  Result<EffectInstance> preview = effect_with_values(levels.program, *levels.preview);
  ASSERT_TRUE(preview.has_value()) << preview.error();
  EXPECT_EQ(testing::text_of(preview->values[0]), testing::text_of(testing::value_of("[\"number\", 0.1]")));
  EXPECT_EQ(testing::text_of(preview->values[1]), testing::text_of(testing::value_of("[\"number\", 0.9]")));

  const EffectDefinition& fabric = texture("fabric");
  ASSERT_EQ(fabric.presets.size(), 2u);
  EXPECT_EQ(fabric.presets[1].id, "burlap");
  Result<EffectInstance> burlap = effect_with_values(fabric.program, fabric.presets[1].values);
  ASSERT_TRUE(burlap.has_value()) << burlap.error();
  EXPECT_EQ(testing::text_of(burlap->values[0]), testing::text_of(testing::value_of("[\"number\", 3.8]")));
}

TEST_F(BuiltinCatalogs, SpatialReferenceFollowsPassesAndPosition) {
  // 25 filters never need a spatial reference; every other built-in filter does.
  const std::set<std::string_view> without_reference = {
      "brightness_to_opacity", "shadows_highlights", "clarity",      "dehaze",         "curves",
      "levels",                "brightness_contrast", "hue_saturation", "invert",       "threshold",
      "desaturate",            "photo_filter",       "selective_color", "channel_mixer", "color_lookup",
      "color_balance",         "exposure",           "vibrance",     "black_white",    "gradient_map",
      "posterize",             "white_balance",      "split_tone",   "solarize",       "solid_color"};
  ASSERT_EQ(without_reference.size(), 25u);
  for (const EffectDefinition& definition : builtin_filter_catalog().definitions) {
    const EffectProgram& program = *definition.program;
    const bool expected = !without_reference.contains(program.id.view());
    EXPECT_EQ(effect_needs_spatial_reference(program), expected) << program.id.view();
    // A copy gives the same answer, so the decision follows the program's content rather than its
    // address.
    EXPECT_EQ(effect_needs_spatial_reference(EffectProgram(program)), expected) << "a copy of " << program.id.view();
  }

  const EffectProgram& curves = *filter("curves").program;
  EffectProgram relabelled = curves;
  relabelled.label = ResourceLabel{ResourceLabel::Form::Literal, SharedText("Curves")};
  EffectProgram redefaulted = curves;
  std::vector<EffectParameter> parameters(curves.parameters.begin(), curves.parameters.end());
  parameters.back().default_value = EffectValue{5.0f};
  redefaulted.parameters = SharedArray(std::move(parameters));
  EffectProgram custom = curves;
  custom.id = SharedText("my_curves");
  // Changing curves' label, its last default or its id means it no longer matches the built-in, so
  // it needs a spatial reference.
  for (const EffectProgram* changed : {&relabelled, &redefaulted, &custom})
    EXPECT_TRUE(effect_needs_spatial_reference(*changed));
  EXPECT_TRUE(effect_needs_spatial_reference(*texture("drawing").program)) << "a texture is no built-in filter";
}

TEST_F(BuiltinCatalogs, CataloguesAreBuiltOnce) {
  // Each accessor returns the same object on every call, and lookups hand back one shared program
  // pointer.
  EXPECT_EQ(&builtin_filter_catalog(), &builtin_filter_catalog());
  EXPECT_EQ(&builtin_texture_catalog(), &builtin_texture_catalog());
  EXPECT_EQ(filter("gaussian_blur").program, filter("gaussian_blur").program);
}

}  // namespace
}  // namespace quib::builtin_catalogs_test
