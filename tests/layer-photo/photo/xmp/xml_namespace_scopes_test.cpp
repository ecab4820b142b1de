/*
 * Tests how NamespaceScopes resolves qualified names to namespace URIs. Each scope is opened with
 * the declarations that collect_namespace_declarations picks out of one element's attributes, and
 * close() drops the innermost scope. resolve() then looks up the text before the first colon,
 * innermost scope first. The cases show that the first declaration of a prefix within a scope
 * wins, that xml and xmlns keep fixed URIs, and that an unbound name resolves to an empty string.
 */
#include "layer-photo/photo/xmp/xml_namespace_scopes.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace quib::xml_namespace_scopes_test {
namespace {

using Attributes = std::vector<XmlAttribute>;

// The URIs that "xml:" and "xmlns:" names resolve to even when a scope declares those prefixes
// itself.
constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlns = "http://www.w3.org/2000/xmlns/";

TEST(NamespaceScopes, ResolvesAsTheInnermostFirstDeclarationOfThePrefix) {
  struct Case {
    const char* what;
    // The attributes of the open elements, outermost first.
    std::vector<Attributes> scopes;
    // How many of them are closed again, innermost first, before the name is resolved.
    std::size_t closed;
    std::string_view name;
    // Only an unprefixed name depends on this flag; an empty prefix such as ":x" takes the default
    // namespace even when it is false.
    bool use_default;
    std::string_view expected;
  };
  const Attributes outer_a{{"xmlns:a", "urn:outer"}};
  std::vector<Case> cases{
      {"own declaration before an enclosing one", {outer_a, {{"xmlns:a", "urn:own"}}}, 0, "a:x", true, "urn:own"},
      {"enclosing declaration", {outer_a, {{"b", "1"}}}, 0, "a:x", false, "urn:outer"},
      {"innermost enclosing first", {outer_a, {{"xmlns:a", "urn:middle"}}, {}}, 0, "a:x", true, "urn:middle"},
      {"enclosing one again once the inner scope closes", {outer_a, {{"xmlns:a", "urn:inner"}}}, 1, "a:x", true,
       "urn:outer"},
      {"nothing once every scope closes", {outer_a}, 1, "a:x", true, ""},
      {"first declaration of a prefix in one scope", {{{"xmlns:a", "urn:1"}, {"xmlns:a", "urn:2"}}}, 0, "a:x", true,
       "urn:1"},
      {"enclosing one again after a scope declaring the prefix twice",
       {outer_a, {{"xmlns:a", "urn:1"}, {"xmlns:a", "urn:2"}}}, 1, "a:x", true, "urn:outer"},
      {"the name cut at its first colon", {outer_a}, 0, "a:b:c", true, "urn:outer"},
      {"a prefix holding a colon binds no name", {{{"xmlns:a:b", "urn:ab"}}}, 0, "a:b:c", true, ""},
      {"unbound prefix", {outer_a}, 0, "b:x", true, ""},
      {"xml bound for good", {{{"xmlns:xml", "urn:other"}}}, 0, "xml:lang", false, kXml},
      {"xmlns bound for good", {{{"xmlns:xmlns", "urn:other"}}}, 0, "xmlns:a", false, kXmlns},
      {"prefixes compared by case", {{{"xmlns:XML", "urn:upper"}}}, 0, "XML:lang", false, "urn:upper"},
      {"unprefixed name in the default namespace", {{{"xmlns", "urn:default"}}, {}}, 0, "x", true, "urn:default"},
      {"unprefixed name without the default namespace", {{{"xmlns", "urn:default"}}}, 0, "x", false, ""},
      {"empty prefix through the default namespace", {{{"xmlns", "urn:default"}}}, 0, ":x", false, "urn:default"},
      {"default namespace undeclared again", {{{"xmlns", "urn:default"}}, {{"xmlns", ""}}}, 0, "x", true, ""},
      {"\"xmlns:\" binds no default", {{{"xmlns:", "urn:none"}}}, 0, "x", true, ""},
      {"\"xmlns:\" binds no empty prefix", {{{"xmlns:", "urn:none"}}}, 0, ":x", true, ""},
      {"attributes other than declarations bind nothing", {{{"xmlnsa", "urn:a"}, {"a", "urn:a"}}}, 0, "a:x", true,
       ""},
  };
  // Each case starts from fresh scopes, opens its scopes outermost first, then closes `closed` of
  // them. For example, opening outer_a and then "urn:inner" and closing one leaves "a:x" resolving
  // to "urn:outer".
  for (const Case& c : cases) {
    NamespaceScopes scopes;
    for (const Attributes& attributes : c.scopes) scopes.open(collect_namespace_declarations(attributes));
    for (std::size_t i = 0; i < c.closed; ++i) scopes.close();
    EXPECT_EQ(scopes.resolve(c.name, c.use_default), c.expected) << c.what;
  }
}

// declarations(0) is the outermost scope. Collection keeps "xmlns:" in its place even though it
// binds no name, and drops the plain attribute "c".
TEST(NamespaceScopes, KeepsEachOpenScopesDeclarationsInTheirOrder) {
  NamespaceScopes scopes;
  scopes.open(collect_namespace_declarations(Attributes{{"xmlns:b", "urn:b"}, {"c", "1"}, {"xmlns:", "urn:none"}}));
  scopes.open({});
  scopes.open(collect_namespace_declarations(Attributes{{"xmlns", "urn:d"}}));
  scopes.close();
  // ASSERT stops the test before declarations(0) and declarations(1) are indexed if the close left
  // the wrong depth.
  ASSERT_EQ(scopes.depth(), 2u);
  ASSERT_EQ(scopes.declarations(0).size(), 2u);
  EXPECT_EQ(scopes.declarations(0)[0].name, "xmlns:b");
  EXPECT_EQ(scopes.declarations(0)[1].name, "xmlns:");
  EXPECT_EQ(scopes.declarations(0)[1].value, "urn:none");
  EXPECT_TRUE(scopes.declarations(1).empty());
}

}  // namespace
}  // namespace quib::xml_namespace_scopes_test
