/*
 * Tests parse_effect_package: a full package written with CR LF line ends, members in any order,
 * positional array forms, and exact error messages with line and column. package_error expects a
 * failure and returns its text. package_of expects success and returns the package, or an empty
 * one on failure.
 */
#include "layer-core/effect_catalogs/effect_package.h"

#include <gtest/gtest.h>

#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::effect_package_test {
namespace {

using testing::bytes_of;
using testing::text_of;

std::string package_error(const std::string& text) {
  Result<EffectPackage> package = parse_effect_package(bytes_of(text));
  // A parse that succeeds is itself a test failure here.
  EXPECT_FALSE(package.has_value()) << text;
  return package ? std::string() : package.error();
}

EffectPackage package_of(const std::string& text) {
  Result<EffectPackage> package = parse_effect_package(bytes_of(text));
  // On failure the test is marked failed and a default EffectPackage is returned, so the
  // assertions that follow fail rather than crash.
  EXPECT_TRUE(package.has_value()) << (package ? "" : package.error());
  return package ? std::move(*package) : EffectPackage{};
}

// Two categories and three definitions with every part a definition can have; CR LF line
// ends and indentation as an editor writes them.
constexpr char kPackage[] =
    "{\r\n"
    "  \"categories\": [\r\n"
    "    {\"id\": \"tone\", \"label\": {\"message\": \"resources-category-tone\"}},\r\n"
    "    {\"label\": \"Paper\", \"id\": \"paper\"}\r\n"
    "  ],\r\n"
    "  \"filters\": [\r\n"
    "    {\"category\": \"tone\", \"icon\": \"levels\", \"program\": {\r\n"
    "      \"abi\": 5, \"id\": \"levels\", \"label\": {\"message\": \"resources-filter-levels\"},\r\n"
    "      \"kind\": \"adjustment\", \"wgsl\": [\"color.wgsl\", \"levels.wgsl\"], \"entry\": \"quib_levels\",\r\n"
    "      \"pages\": [{\"id\": \"rgb\", \"label\": {\"message\": \"resources-page-rgb\"}}],\r\n"
    "      \"parameters\": [\r\n"
    "        {\"key\": \"black\", \"label\": \"Black\", \"page\": \"rgb\", \"soft_bounds\": [0, 1],\r\n"
    "         \"kind\": {\"kind\": \"number\", \"min\": -65504, \"max\": 65504, \"step\": 0.001, \"decimals\": 3, \"unit\": \"\"},\r\n"
    "         \"default\": {\"kind\": \"number\", \"value\": 0}},\r\n"
    "        {\"key\": \"white\", \"label\": \"White\", \"page\": \"rgb\",\r\n"
    "         \"kind\": [\"number\", -65504, 65504, 0.001, 3, \"\"], \"default\": [\"number\", 1]}\r\n"
    "      ],\r\n"
    "      \"constraints\": [{\"gap\": 0.001, \"kind\": \"ordered_numbers\", \"lower\": \"black\", \"upper\": \"white\"}]},\r\n"
    "     \"preview\": {\"white\": {\"kind\": \"number\", \"value\": 0.9}, \"black\": {\"kind\": \"number\", \"value\": 0.1}}},\r\n"
    "    {\"program\": {\"abi\": 5, \"id\": \"laid_copy\", \"label\": \"Laid\", \"kind\": \"texture\", \"period\": 128,\r\n"
    "                 \"wgsl\": {\"sources\": [\"fn quib_laid_copy() {}\"]}, \"entry\": \"quib_laid_copy\",\r\n"
    "                 \"parameters\": [{\"key\": \"invert\", \"label\": \"Invert\", \"kind\": {\"kind\": \"toggle\"},\r\n"
    "                                 \"default\": {\"kind\": \"toggle\", \"value\": false}}]},\r\n"
    "     \"category\": \"paper\", \"icon\": \"laid\", \"preview\": {},\r\n"
    "     \"presets\": [{\"id\": \"inverted\", \"label\": \"Inverted\",\r\n"
    "                  \"values\": {\"invert\": {\"kind\": \"toggle\", \"value\": false}, \"invert\": [\"toggle\", true]}},\r\n"
    "                 [\"plain\", {\"message\": \"resources-paper-plain\"}]]},\r\n"
    "    [{\"abi\": 5, \"id\": \"paper_fill\", \"label\": \"Paper\", \"kind\": \"generator\", \"wgsl\": \"\",\r\n"
    "      \"entry\": \"quib_paper_fill\", \"parameters\": [{\"key\": \"texture\", \"label\": \"Texture\",\r\n"
    "      \"kind\": {\"kind\": \"texture\"}, \"default\": {\"kind\": \"texture\", \"value\": {\"program\": \"drawing\"}}}]},\r\n"
    "     \"paper\", \"fill\"]\r\n"
    "  ],\r\n"
    "  \"format\": 2\r\n"
    "}\r\n";

TEST(EffectPackageRead, ReadsAWholePackageText) {
  // The "drawing" texture default in the fill definition resolves against this catalog.
  testing::install_test_texture_catalog();
  EffectPackage package = package_of(kPackage);
  EXPECT_EQ(package.format, 2u);
  ASSERT_EQ(package.categories.size(), 2u);
  // A {"message": ...} label keeps the message id as its text.
  EXPECT_EQ(package.categories[0].label.text, "resources-category-tone");
  EXPECT_EQ(package.categories[1].id, "paper");
  ASSERT_EQ(package.filters.size(), 3u);

  const EffectDefinition& levels = package.filters[0];
  EXPECT_EQ(levels.icon, "levels");
  // A wgsl list of names parses to ShaderModules, and the array form of a number kind fills the
  // same fields as the object form.
  EXPECT_EQ(std::get<ShaderModules>(levels.program->wgsl).names[1], "levels.wgsl");
  ASSERT_EQ(levels.program->parameters.size(), 2u);
  EXPECT_EQ(*levels.program->parameters[1].page, "rgb");
  EXPECT_EQ(levels.program->parameters[1].number()->max, 65504.0f);
  EXPECT_EQ(levels.program->constraints[0].upper, "white");
  ASSERT_TRUE(levels.preview.has_value());
  ASSERT_EQ(levels.preview->size(), 2u);
  // Map entries stand in byte order of their keys.
  EXPECT_EQ(levels.preview->entries()[0].first, "black");
  EXPECT_EQ(*levels.preview->find("white")->get_if<float>(), 0.9f);
  EXPECT_TRUE(levels.presets.empty());

  const EffectDefinition& laid = package.filters[1];
  // An empty preview object is kept as present and empty, unlike fill's missing preview.
  EXPECT_TRUE(laid.preview.has_value() && laid.preview->empty());
  ASSERT_EQ(laid.presets.size(), 2u);
  // The preset gives "invert" twice. The later value, true, is kept, and the array form is stored
  // as compact object JSON.
  EXPECT_EQ(text_of(*laid.presets[0].values.find("invert")), R"({"kind":"toggle","value":true})");
  EXPECT_EQ(laid.presets[1].label.form, ResourceLabel::Form::Message);
  // The positional form ["plain", label] leaves values empty.
  EXPECT_TRUE(laid.presets[1].values.empty());

  // The three-element array form [program, category, icon] gives no preview and no presets.
  const EffectDefinition& fill = package.filters[2];
  EXPECT_FALSE(fill.preview.has_value());
  EXPECT_TRUE(fill.presets.empty());
  const auto& texture = std::get<TexturePaper>(
      *fill.program->parameters[0].default_value.get_if<TextureValue>()->source);
  EXPECT_EQ(texture.program, testing::test_texture_program("drawing"));
}

TEST(EffectPackageRead, MembersStandInAnyOrderAndTheArrayFormMatches) {
  // Members may come in any order. The array form is [format, categories, filters], and whitespace
  // around the text is ignored.
  for (const char* text : {R"({"format":2,"categories":[],"filters":[]})",
                           R"({"categories":[],"filters":[],"format":2})", "[2,[],[]]",
                           " \t\r\n[2,[],[]] \t\r\n"}) {
    EffectPackage package = package_of(text);
    EXPECT_EQ(package.format, 2u) << text;
    EXPECT_TRUE(package.categories.empty() && package.filters.empty()) << text;
  }
  // Parsing accepts format 3, while read_effect_package refuses it in the catalog tests.
  EXPECT_EQ(package_of(R"({"format":3,"categories":[],"filters":[]})").format, 3u);
}

TEST(EffectPackageRead, RefusesEachWrongShapeWithItsTextAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Its empty wgsl string passes parsing. Only the catalog check refuses it, as "Empty or
  // oversized effect shader".
  const std::string program =
      R"({"abi":5,"id":"a","label":"A","kind":"adjustment","wgsl":"","entry":"quib_a","parameters":[]})";
  auto filters = [](const std::string& definition) {
    return R"({"format":2,"categories":[],"filters":[)" + definition + "]}";
  };
  // Each message names the offending field or type and the column where parsing stopped. For
  // example, a null preview is refused because a map is expected, and a two-element definition
  // array is refused.
  for (const Case& c : {
           Case{R"({"format":2,"version":1,"categories":[],"filters":[]})",
                "unknown field `version`, expected one of `format`, `categories`, `filters` at "
                "line 1 column 21"},
           Case{R"({"format":2,"categories":[{"id":"a","label":"A","icon":"x"}],"filters":[]})",
                "unknown field `icon`, expected `id` or `label` at line 1 column 54"},
           Case{R"({"categories":[],"filters":[]})", "missing field `format` at line 1 column 30"},
           Case{R"({"format":2.0,"categories":[],"filters":[]})",
                "invalid type: floating point `2.0`, expected u32 at line 1 column 13"},
           Case{R"({"format":2,"categories":{},"filters":[]})",
                "invalid type: map, expected a sequence at line 1 column 26"},
           Case{R"({"format":2,"categories":[],"filters":[]}x)",
                "trailing characters at line 1 column 42"},
           Case{"[2,[],[],[]]", "trailing characters at line 1 column 10"},
           Case{"[2,[]]", "invalid length 2, expected struct EffectPackage with 3 elements at line 1 column 6"},
           Case{"", "EOF while parsing a value at line 1 column 1"},
           Case{filters(R"({"program":)" + program + R"(,"category":"c","icon":"i","preview":null})"),
                "invalid type: null, expected a map at line 1 column 184"},
           Case{filters(R"({"program":)" + program + R"(,"category":"c"})"),
                "missing field `icon` at line 1 column 159"},
           Case{filters("[" + program + R"(,"c"])"),
                "invalid length 2, expected struct EffectDefinition with 5 elements at line 1 "
                "column 138"},
           Case{filters(R"({"program":)" + program + R"(,"category":"c","icon":"i","tags":[]})"),
                "unknown field `tags`, expected one of `program`, `category`, `icon`, `preview`, "
                "`presets` at line 1 column 176"},
           Case{filters(R"({"program":)" + program +
                        R"(,"category":"c","icon":"i","presets":[{"id":"p","label":"P","x":{}}]})"),
                "unknown field `x`, expected one of `id`, `label`, `values` at line 1 column 206"},
       })
    EXPECT_EQ(package_error(c.text), c.error) << c.text;
  // A definition array needs at least program, category and icon. The presets it leaves out
  // default to empty.
  EXPECT_TRUE(package_of(filters("[" + program + R"(,"c","i"])")).filters[0].presets.empty());
}

}  // namespace
}  // namespace quib::effect_package_test
