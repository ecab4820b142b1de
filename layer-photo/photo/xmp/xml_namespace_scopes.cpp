/*
 * Tracks the namespace declarations of the open elements and, for each prefix, a stack of bindings
 * that point into them. open pushes a scope and binds each prefix at its first declaration there,
 * close pops the innermost scope and undoes its bindings, and resolve reads the innermost binding
 * of a name's prefix. open and close must pair up like start and end tags, because a binding
 * records the depth at which it was made and close compares against that depth.
 */
#include "layer-photo/photo/xmp/xml_namespace_scopes.h"

#include <optional>

#include "layer-photo/photo/xmp/xmp_namespaces.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr std::string_view kPrefixedDeclaration = "xmlns:";

// The prefix a declaration binds: the empty one (the default namespace) for xmlns, the name
// after the colon for xmlns:prefix; none for "xmlns:" alone.
std::optional<std::string_view> bound_prefix(const NamespaceDeclaration& declaration) {
  std::string_view name = declaration.name;
  // A bare xmlns binds the empty prefix, which is an empty but present optional, unlike "xmlns:",
  // which binds nothing.
  if (name == "xmlns") return std::string_view();
  if (name.size() > kPrefixedDeclaration.size() && name.starts_with(kPrefixedDeclaration))
    return name.substr(kPrefixedDeclaration.size());
  return std::nullopt;
}

}  // namespace

void NamespaceScopes::open(NamespaceDeclarations declarations) {
  std::size_t scope = scopes_.size();
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    std::optional<std::string_view> prefix = bound_prefix(declarations[i]);
    if (!prefix) continue;
    // try_emplace leaves the vector empty for a prefix seen for the first time, and the check
    // below then pushes its first binding.
    auto [entry, added] = bindings_.try_emplace(std::string(*prefix));
    std::vector<Binding>& bindings = entry->second;
    // The first declaration of a prefix in a scope binds it there.
    if (bindings.empty() || bindings.back().scope != scope) bindings.push_back({scope, i});
  }
  scopes_.push_back(std::move(declarations));
}

void NamespaceScopes::close() {
  require_invariant(!scopes_.empty(), "namespace scope closed without an open one");
  std::size_t scope = scopes_.size() - 1;
  for (const NamespaceDeclaration& declaration : scopes_.back()) {
    std::optional<std::string_view> prefix = bound_prefix(declaration);
    if (!prefix) continue;
    auto entry = bindings_.find(*prefix);
    // A repeated declaration of a prefix in the closing scope finds its binding already popped, so
    // it is skipped. Either the entry is gone or its last binding belongs to an outer scope.
    // Entries are erased once empty, so back() is never called on an empty vector.
    if (entry == bindings_.end() || entry->second.back().scope != scope) continue;
    entry->second.pop_back();
    if (entry->second.empty()) bindings_.erase(entry);
  }
  scopes_.pop_back();
}

std::string_view NamespaceScopes::resolve(std::string_view name, bool use_default) const {
  QualifiedName split = split_qualified_name(name);
  // An unprefixed attribute gets no namespace. ":name" counts as prefixed with an empty prefix, so
  // it looks up the default binding.
  if (!split.prefixed && !use_default) return {};
  if (split.prefix == "xml") return xmp_ns::kXml;
  if (split.prefix == "xmlns") return xmp_ns::kXmlns;
  auto entry = bindings_.find(split.prefix);
  if (entry == bindings_.end()) return {};
  Binding binding = entry->second.back();
  // Bindings hold indices rather than pointers, so scopes_ may grow. The returned view is into the
  // stored value and stays valid until that scope closes.
  return scopes_[binding.scope][binding.declaration].value;
}

}  // namespace quib
