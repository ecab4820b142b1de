#pragma once

#include <algorithm>
#include <functional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layer-photo/photo/xmp/xml_event_reader.h"
#include "layer-photo/photo/xmp/xmp_namespaces.h"

namespace quib {

// A namespace declaration: the attribute's name (xmlns or xmlns:prefix) and its value.
struct NamespaceDeclaration {
  std::string name;
  std::string value;
};
using NamespaceDeclarations = std::vector<NamespaceDeclaration>;

// A qualified name cut at its first colon.
struct QualifiedName {
  std::string_view prefix;
  std::string_view local;
  bool prefixed = false;
};

QualifiedName split_qualified_name(std::string_view name);

bool is_namespace_declaration(std::string_view attribute_name);

// Whether the declaration binds the prefix (the empty prefix meaning the default namespace).
bool declares_prefix(const NamespaceDeclaration& declaration, std::string_view prefix);

// The namespace declarations among an element's attributes, in their order.
NamespaceDeclarations collect_namespace_declarations(std::span<const XmlAttribute> attributes);

// The namespace a name's prefix is bound to by the element's own declarations or, innermost
// first, by those of the enclosing elements (`enclosing` outermost first, `declarations_of`
// giving each one's list). Unprefixed names take the default namespace only when use_default
// is set; an unbound prefix gives no namespace.
template <std::ranges::bidirectional_range Enclosing, typename DeclarationsOf>
std::string_view resolve_namespace(std::string_view name, const NamespaceDeclarations& own,
                                   const Enclosing& enclosing, DeclarationsOf declarations_of,
                                   bool use_default) {
  QualifiedName split = split_qualified_name(name);
  if (!split.prefixed && !use_default) return {};
  if (split.prefix == "xml") return xmp_ns::kXml;
  if (split.prefix == "xmlns") return xmp_ns::kXmlns;
  auto bound = [&](const NamespaceDeclaration& declaration) { return declares_prefix(declaration, split.prefix); };
  if (auto found = std::ranges::find_if(own, bound); found != own.end()) return found->value;
  for (const auto& frame : enclosing | std::views::reverse) {
    const NamespaceDeclarations& declarations = std::invoke(declarations_of, frame);
    if (auto found = std::ranges::find_if(declarations, bound); found != declarations.end()) return found->value;
  }
  return {};
}

}  // namespace quib
