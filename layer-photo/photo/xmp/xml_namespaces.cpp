/*
 * Cuts qualified names at their first colon and picks namespace declarations out of an element's
 * attributes, copying their names and values into owned strings so they outlive the reader's
 * views.
 */
#include "layer-photo/photo/xmp/xml_namespaces.h"

namespace quib {

QualifiedName split_qualified_name(std::string_view name) {
  std::size_t colon = name.find(':');
  // "about" gives an empty prefix, local "about" and prefixed false, while "a:b:c" gives prefix
  // "a" and local "b:c".
  if (colon == std::string_view::npos) return {{}, name, false};
  return {name.substr(0, colon), name.substr(colon + 1), true};
}

bool is_namespace_declaration(std::string_view attribute_name) {
  return attribute_name == "xmlns" || attribute_name.starts_with("xmlns:");
}

NamespaceDeclarations collect_namespace_declarations(std::span<const XmlAttribute> attributes) {
  NamespaceDeclarations declarations;
  for (const XmlAttribute& attribute : attributes)
    if (is_namespace_declaration(attribute.name))
      declarations.push_back({std::string(attribute.name), std::string(attribute.value)});
  return declarations;
}

}  // namespace quib
