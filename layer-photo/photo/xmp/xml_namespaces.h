#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layer-photo/photo/xmp/xml_event_reader.h"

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

// The namespace declarations among an element's attributes, in their order.
NamespaceDeclarations collect_namespace_declarations(std::span<const XmlAttribute> attributes);

}  // namespace quib
