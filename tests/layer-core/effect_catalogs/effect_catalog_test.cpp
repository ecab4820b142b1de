/*
 * Tests the reading, checking and loading of effect packages, using JSON text built from small
 * string helpers: program_json feeds definition_json, which feeds package_json. read_error runs
 * read_effect_package, while check_error parses with parse_effect_package, moves the result into
 * an EffectCatalog and runs check_effect_catalog. Both helpers return the error text, or an empty
 * string on success, so most tests are tables that compare that text with an expected one.
 * TestResources turns name and content pairs into a ResourceTable for load_effect_catalog.
 * Failures in that loader are expected to end the process, so those cases run as death tests.
 */
#include "layer-core/effect_catalogs/effect_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-core/effect_catalogs/effect_catalog_check.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::effect_catalog_test {
namespace {

using testing::bytes_of;

// The default category list of package_json, and the "tone" category that definition_json names
// unless told otherwise.
constexpr char kTone[] = R"({"id": "tone", "label": {"message": "resources-category-tone"}})";

// An adjustment without parameters whose code is the given "wgsl" JSON.
std::string program_json(std::string_view id, std::string_view wgsl, std::string_view more = "") {
  // The wgsl argument is spliced in raw, so callers pass a JSON string or array such as
  // ["a.wgsl"]. The more argument goes just before the closing brace and must begin with a comma.
  return R"({"abi": 5, "id": ")" + std::string(id) + R"(", "label": "Test", "kind": "adjustment", "wgsl": )" +
         std::string(wgsl) + R"(, "entry": "quib_)" + std::string(id) + R"(", "parameters": [])" +
         std::string(more) + "}";
}

// The program text is spliced in raw. The more argument is appended after it, so it too must start
// with a comma. The icon is always "tone".
std::string definition_json(std::string_view program, std::string_view category = "tone",
                            std::string_view more = "") {
  return R"({"category": ")" + std::string(category) + R"(", "icon": "tone", "program": )" +
         std::string(program) + std::string(more) + "}";
}

std::string join(const std::vector<std::string>& items) {
  std::string joined;
  // A separator is added only once joined holds text: {"a", "b"} gives "a, b", and an empty list
  // gives "".
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

std::string package_json(const std::vector<std::string>& definitions,
                         const std::vector<std::string>& categories = {kTone}, int format = 2) {
  // Definitions go under "filters". The format defaults to 2, the one value the reading tests
  // accept.
  return "{\"format\": " + std::to_string(format) + ", \"categories\": [" + join(categories) +
         "], \"filters\": [" + join(definitions) + "]}";
}

// A package of one program whose code is this module list.
std::string modules_package(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  for (const std::string& name : names) quoted.push_back('"' + name + '"');
  // Puts the names into the module list of a single adjustment "tone" filed under the default
  // category.
  return package_json({definition_json(program_json("tone", "[" + join(quoted) + "]"))});
}

std::string read_error(const std::string& text) {
  Result<EffectPackage> package = read_effect_package(bytes_of(text));
  return package ? std::string() : package.error();
}

// The names are limited to letters, digits, '_', '-' and inner dots, ending in a lower-case
// ".wgsl", with at most 128 characters. A list must hold between 1 and 64 names, and only the
// first bad name is reported.
TEST(EffectPackageReading, ModuleNamesAndListsFollowTheFileNameRule) {
  struct Case {
    std::vector<std::string> names;
    std::string error;
  };
  const std::string invalid_name = "Invalid shader module filename: ";
  // 123 + 5 = 128 characters is accepted, while the "m" + longest case has 129 and is refused.
  const std::string longest = std::string(123, 'm') + ".wgsl";
  const std::vector<Case> cases = {
      {{"a.wgsl"}, ""},
      {{"Color.wgsl", "color-lookup.wgsl", "x_1.y.wgsl"}, ""},
      {{longest}, ""},
      {{"m" + longest}, invalid_name + "m" + longest},
      {{".wgsl"}, invalid_name + ".wgsl"},
      {{".hidden.wgsl"}, invalid_name + ".hidden.wgsl"},
      {{"dir/color.wgsl"}, invalid_name + "dir/color.wgsl"},
      {{"color.WGSL"}, invalid_name + "color.WGSL"},
      {{"color.wgsl", "col or.wgsl"}, invalid_name + "col or.wgsl"},
      {{"wgsl"}, invalid_name + "wgsl"},
      {{}, "Invalid shader module list"},
      {std::vector<std::string>(64, "a.wgsl"), ""},
      {std::vector<std::string>(65, "a.wgsl"), "Invalid shader module list"},
  };
  // The name count in the message tells apart cases that share an expected error.
  for (const Case& c : cases)
    EXPECT_EQ(read_error(modules_package(c.names)), c.error) << c.names.size() << " names";
}

TEST(EffectPackageReading, LookupModulesAreCheckedAndCollectedAfterTheirProgram) {
  const std::string lookup = R"(, "lookups": [{"wgsl": ["prepare.wgsl", "main.wgsl"], "entry": "quib_prepare_x",)"
                             R"( "dependencies": [], "values": 1, "workgroup_size": [1, 1, 1], "workgroups": [1, 1, 1]}])";
  const std::string text = package_json({
      definition_json(program_json("first", R"(["main.wgsl"])", lookup)),
      definition_json(program_json("inline", R"("fn quib_inline() {}")")),
      definition_json(program_json("second", R"(["main.wgsl", "other.wgsl"])")),
  });
  Result<EffectPackage> package = read_effect_package(bytes_of(text));
  ASSERT_TRUE(package.has_value()) << package.error();
  Result<std::vector<SharedText>> names = collect_shader_module_names(*package);
  ASSERT_TRUE(names.has_value());
  std::vector<std::string_view> views;
  for (const SharedText& name : *names) views.push_back(name.view());
  EXPECT_EQ(views, (std::vector<std::string_view>{"main.wgsl", "prepare.wgsl", "other.wgsl"}));

  std::string bad_lookup = lookup;
  // "prepare.wgsl" is 12 characters, so this swaps the whole name. The error shows that reading
  // checks lookup lists too.
  bad_lookup.replace(bad_lookup.find("prepare.wgsl"), 12, "prepare.txt");
  EXPECT_EQ(read_error(package_json({definition_json(program_json("first", R"(["main.wgsl"])", bad_lookup))})),
            "Invalid shader module filename: prepare.txt");
}

TEST(EffectPackageReading, RefusesOversizedOrForeignPackages) {
  std::vector<std::string> many_names;
  std::vector<std::string> definitions;
  // Five programs each take up to 64 unique names, m0 to m256. The first four hold 256 names and
  // the fifth holds 1, so every list stays within its own limit while the 257 names together are
  // too many.
  for (int d = 0; d < 5; ++d) {
    std::vector<std::string> names;
    for (int m = 0; m < 64 && d * 64 + m < 257; ++m) names.push_back("\"m" + std::to_string(d * 64 + m) + ".wgsl\"");
    definitions.push_back(definition_json(program_json("p" + std::to_string(d), "[" + join(names) + "]")));
  }
  std::vector<std::string> categories;
  for (int c = 0; c < 65; ++c) categories.push_back(R"({"id": "c)" + std::to_string(c) + R"(", "label": "C"})");
  // 1025 copies of the same program "x". The 1024 case below reads without error, so reading does
  // not refuse duplicate ids; check_effect_catalog does that.
  std::vector<std::string> filters(1025, definition_json(program_json("x", R"("fn quib_x() {}")")));

  struct Case {
    std::string text;
    std::string error;
  };
  // The limits shown are 64 categories and 1024 filters. A format other than 2 is refused, and
  // text of 16 MiB + 1 bytes is too large.
  const std::vector<Case> cases = {
      {package_json(definitions), "Too many shader modules"},
      {package_json({}, {kTone}, 3), "Unsupported or oversized filter package"},
      {package_json({}, categories), "Unsupported or oversized filter package"},
      {package_json({}, {categories.begin(), categories.end() - 1}), ""},
      {package_json(filters), "Unsupported or oversized filter package"},
      {package_json({filters.begin(), filters.end() - 1}), ""},
      {"{\"format\": 2,", "Invalid filter manifest: EOF while parsing an object at line 1 column 14"},
      {std::string(16 * 1024 * 1024 + 1, ' '), "Filter manifest is too large"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text.substr(0, 80);
}

// Installs the test texture catalog before parsing, as the package tests do, where a texture
// default resolves to test_texture_program. On a parse failure this records a test failure and
// returns an empty catalog.
EffectCatalog catalog_of(const std::string& text) {
  testing::install_test_texture_catalog();
  Result<EffectPackage> package = parse_effect_package(bytes_of(text));
  EXPECT_TRUE(package.has_value()) << (package ? "" : package.error());
  if (!package) return {};
  return EffectCatalog{std::move(package->categories), std::move(package->filters)};
}

std::string check_error(const std::string& text) {
  Status checked = check_effect_catalog(catalog_of(text));
  return checked ? std::string() : checked.error();
}

// Category ids of 1 to 128 characters from letters, digits, '.', '-', '_' and ':' are accepted.
// Plain labels must have 1 to 160 characters, and message labels are refused with an upper-case
// start, a leading digit or an underscore after "resources". Every failure gives the same message.
TEST(EffectCatalogCheck, CategoryIdentifiersAndLabels) {
  const std::string invalid = "Invalid or duplicate filter category";
  struct Case {
    std::string id;
    std::string label;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"tone", R"({"message": "resources-filter-curves"})", ""},
      {"a:b", R"("Paper")", ""},
      {"A.b-c_1", R"(")" + std::string(160, 'x') + R"(")", ""},
      {std::string(128, 'i'), R"("Paper")", ""},
      {"", R"("Paper")", invalid},
      {std::string(129, 'i'), R"("Paper")", invalid},
      {"a b", R"("Paper")", invalid},
      {"a/b", R"("Paper")", invalid},
      {"tone", R"(")" + std::string(161, 'x') + R"(")", invalid},
      {"tone", R"("")", invalid},
      {"tone", R"({"message": "Resources-x"})", invalid},
      {"tone", R"({"message": "1abc"})", invalid},
      {"tone", R"({"message": "resources_x"})", invalid},
  };
  for (const Case& c : cases) {
    const std::string category = R"({"id": ")" + c.id + R"(", "label": )" + c.label + "}";
    EXPECT_EQ(check_error(package_json({}, {category})), c.error) << c.id << " " << c.label;
  }
  // The same id twice is refused with that message too.
  EXPECT_EQ(check_error(package_json({}, {kTone, kTone})), invalid);
}

TEST(EffectCatalogCheck, DefinitionRules) {
  const std::string invalid = "Invalid or duplicate filter definition";
  const std::string inline_code = R"("fn quib_x() {}")";
  const std::string later = R"({"id": "later", "label": "Later"})";
  // The positional kind array is min 0, max 100, step 1, decimals 0 and unit "%", so 101 is out of
  // range in the last case.
  const std::string number =
      R"({"key": "amount", "label": "Amount", "kind": ["number", 0, 100, 1, 0, "%"], "default": ["number", 50]})";
  // A texture program, the only kind shown here to accept presets.
  const std::string texture = R"({"abi": 5, "id": "grain", "label": "Grain", "kind": "texture", "period": 64,)"
                              R"( "wgsl": "fn quib_grain() {}", "entry": "quib_grain", "parameters": [)" + number + "]}";
  auto preset = [](std::string_view id, std::string_view values) {
    return R"({"id": ")" + std::string(id) + R"(", "label": {"message": "resources-paper-x"}, "values": {)" +
           std::string(values) + "}}";
  };
  auto with_presets = [&](std::vector<std::string> presets) {
    return definition_json(texture, "tone", R"(, "presets": [)" + join(presets) + "]");
  };
  struct Case {
    std::string name;
    std::vector<std::string> definitions;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"category listed later", {definition_json(program_json("x", inline_code), "later")}, ""},
      {"unknown category", {definition_json(program_json("x", inline_code), "colour")}, invalid},
      {"same program id twice",
       {definition_json(program_json("x", inline_code)), definition_json(program_json("x", inline_code))},
       invalid},
      {"program id with a slash", {definition_json(program_json("x/y", inline_code))}, invalid},
      {"program label too long",
       {definition_json(R"({"abi": 5, "id": "x", "label": ")" + std::string(161, 'x') +
                        R"(", "kind": "adjustment", "wgsl": "fn quib_x() {}", "entry": "quib_x", "parameters": []})")},
       invalid},
      {"program failing validation", {definition_json(program_json("x", R"("")"))}, "Empty or oversized effect shader"},
      {"preview naming no parameter",
       {definition_json(program_json("x", inline_code), "tone", R"(, "preview": {"amount": ["number", 1]})")},
       "Unknown effect parameter"},
      {"adjustment with a preset",
       {definition_json(program_json("x", inline_code), "tone", R"(, "presets": [)" + preset("p", "") + "]")},
       "Invalid or duplicate texture preset"},
      {"texture presets", {with_presets({preset("fine", R"("amount": ["number", 10])"), preset("plain", "")})}, ""},
      {"preset id twice in one texture", {with_presets({preset("fine", ""), preset("fine", "")})},
       "Invalid or duplicate texture preset"},
      {"preset value out of range", {with_presets({preset("fine", R"("amount": ["number", 101])")})},
       "Invalid effect parameter value"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_error(package_json(c.definitions, {kTone, later})), c.error) << c.name;

  std::string second_texture = with_presets({preset("fine", "")});
  // `"id": "grain"` is 13 characters, and its first match is the program id, because the preset
  // ids are "fine". The two textures therefore differ only in id, and a preset id may repeat
  // across textures.
  second_texture.replace(second_texture.find(R"("id": "grain")"), 13, R"("id": "grain2")");
  EXPECT_EQ(check_error(package_json({with_presets({preset("fine", "")}), second_texture})), "")
      << "the same preset id in two textures";
}

TEST(EffectCatalogCheck, IconFollowsTheIdentifierRule) {
  std::string definition = definition_json(program_json("x", R"("fn quib_x() {}")"));
  EXPECT_EQ(check_error(package_json({definition})), "");
  // `"icon": "tone"` is 14 characters. A space in the icon breaks the identifier rule and is
  // reported as a definition error.
  definition.replace(definition.find(R"("icon": "tone")"), 14, R"("icon": "to ne")");
  EXPECT_EQ(check_error(package_json({definition})), "Invalid or duplicate filter definition");
}

// A resource table built from texts held by the test.
class TestResources {
 public:
  void add(std::string name, std::string contents) {
    texts_.emplace_back(std::move(name), std::move(contents));
  }
  // Rows are rebuilt on each call and sorted by name, so the table order does not depend on the
  // order of add calls.
  ResourceTable table() {
    rows_.clear();
    for (const auto& [name, contents] : texts_) rows_.push_back({name, bytes_of(contents)});
    std::ranges::sort(rows_, {}, &BuiltinResource::name);
    return rows_;
  }

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
  std::vector<BuiltinResource> rows_;
};

// The CR LF line end lets the loading test show that module text comes back unchanged.
const std::string kSharedModule = "fn shared_helper() -> f32 { return 1.0; }\r\n";

TestResources shared_module_resources() {
  // The shared module is used by the first program, by its lookup and by the second program.
  // prepare.wgsl serves only the lookup, and the inline program uses no module.
  const std::string lookup = R"(, "lookups": [{"wgsl": ["shared.wgsl", "prepare.wgsl"], "entry": "quib_prepare_x",)"
                             R"( "dependencies": [], "values": 1, "workgroup_size": [1, 1, 1], "workgroups": [1, 1, 1]}])";
  TestResources resources;
  resources.add("shared.wgsl", kSharedModule);
  resources.add("prepare.wgsl", "fn quib_prepare_x() {}\r\n");
  resources.add("first.wgsl", "fn quib_first() {}\r\n");
  resources.add("manifest.json", package_json({
                                     definition_json(program_json("first", R"(["shared.wgsl", "first.wgsl"])", lookup)),
                                     definition_json(program_json("second", R"(["shared.wgsl"])")),
                                     definition_json(program_json("inline", R"("fn quib_inline() {}")")),
                                 }));
  return resources;
}

TEST(EffectCatalogLoading, EachModuleIsReadOnceAndSharedByEveryUser) {
  TestResources resources = shared_module_resources();
  ResourceTable table = resources.table();
  EffectCatalog catalog = load_effect_catalog(table, "manifest.json");
  ASSERT_EQ(catalog.definitions.size(), 3u);
  const EffectProgram& first = *catalog.definitions[0].program;
  const EffectProgram& second = *catalog.definitions[1].program;

  // The first program links [shared, first], its lookup links [shared, prepare], and the second
  // program links [shared].
  const auto& first_sources = std::get<LinkedShader>(first.wgsl).sources;
  const auto& lookup_sources = std::get<LinkedShader>(first.lookups[0].wgsl).sources;
  const auto& second_sources = std::get<LinkedShader>(second.wgsl).sources;
  ASSERT_EQ(first_sources.size(), 2u);
  ASSERT_EQ(lookup_sources.size(), 2u);
  ASSERT_EQ(second_sources.size(), 1u);
  EXPECT_EQ(shader_text(first_sources[0]), kSharedModule);
  EXPECT_EQ(shader_text(first_sources[1]), "fn quib_first() {}\r\n");
  EXPECT_EQ(shader_text(lookup_sources[1]), "fn quib_prepare_x() {}\r\n");
  // Both other users of shared.wgsl hold the same content and identity as the first program's
  // entry, while a different module gets a different identity.
  for (const ShaderSource* user : {&lookup_sources[0], &second_sources[0]}) {
    EXPECT_EQ(user->content, first_sources[0].content);
    EXPECT_EQ(user->identity, first_sources[0].identity);
  }
  EXPECT_NE(first_sources[1].identity, first_sources[0].identity);

  const ShaderSource& inline_code = std::get<InlineShader>(catalog.definitions[2].program->wgsl).source;
  EXPECT_EQ(shader_text(inline_code), "fn quib_inline() {}");

  // The module is a copy of the table's bytes, under a new identity in each build.
  const BuiltinResource& row = *std::ranges::find(table, "shared.wgsl", &BuiltinResource::name);
  // The content buffer's address differs from the row's bytes, and a second load of the same table
  // yields a fresh identity.
  EXPECT_NE(static_cast<const void*>(first_sources[0].content->bytes()->data()), row.contents.data());
  EffectCatalog again = load_effect_catalog(table, "manifest.json");
  EXPECT_NE(std::get<LinkedShader>(again.definitions[1].program->wgsl).sources[0].identity,
            first_sources[0].identity);
}

TEST(EffectCatalogLoadingDeathTest, AFaultyResourceStopsTheProcessWithItsText) {
  // Messages are regular expressions, hence the escaped dots and ".*". Manifest faults appear
  // without the "valid bundled effect resources:" prefix, while module and catalog-check faults
  // carry it.
  const std::string one_mebibyte(1024 * 1024, ' ');
  // Seventeen modules of 1 MiB each: each within its own limit, together over the total.
  std::vector<std::string> seventeen;
  std::vector<std::pair<std::string, std::string>> big_files;
  // Seventeen modules of exactly 1 MiB total 17 MiB, which is over the 16 MiB limit. One extra
  // byte, as in the "module over 1 MiB" case, breaks the per-module limit.
  for (int i = 0; i < 17; ++i) {
    const std::string name = "big" + std::to_string(i) + ".wgsl";
    seventeen.push_back('"' + name + '"');
    big_files.emplace_back(name, one_mebibyte);
  }
  big_files.emplace_back("manifest.json",
                         package_json({definition_json(program_json("tone", "[" + join(seventeen) + "]"))}));
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no package", {}, "internal error: Missing filter resource: manifest\\.json"},
      {"broken package", {{"manifest.json", "{\"format\": 2, \"categories\": [}"}},
       "internal error: Invalid filter manifest: .* at line 1 column 30"},
      {"missing module", {{"manifest.json", modules_package({"gone.wgsl"})}},
       "internal error: valid bundled effect resources: Missing filter resource: gone\\.wgsl"},
      {"module over 1 MiB", {{"manifest.json", modules_package({"big.wgsl"})}, {"big.wgsl", one_mebibyte + " "}},
       "internal error: valid bundled effect resources: Shader modules exceed package limits"},
      {"modules over 16 MiB", big_files,
       "internal error: valid bundled effect resources: Shader modules exceed package limits"},
      {"catalogue check", {{"manifest.json", package_json({}, {kTone, kTone})}},
       "internal error: valid bundled effect resources: Invalid or duplicate filter category"},
  };
  for (const Case& c : cases) {
    TestResources resources;
    for (const auto& [name, contents] : c.files) resources.add(name, contents);
    ResourceTable table = resources.table();
    EXPECT_DEATH(load_effect_catalog(table, "manifest.json"), c.message) << c.name;
  }
}

}  // namespace
}  // namespace quib::effect_catalog_test
