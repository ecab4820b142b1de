#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "layer-photo/photo/xmp/xml_namespaces.h"

namespace quib {

// The namespace declarations of the open elements of an XML text, outermost first, and for
// each prefix the declarations that bind it, so that a name resolves in time logarithmic in the
// number of prefixes bound, however many declarations are in force. The prefixes are ordered,
// not hashed: a packet cannot choose prefixes that collide.
class NamespaceScopes {
 public:
  // Opens an element's scope with its declarations, before its names are resolved.
  void open(NamespaceDeclarations declarations);
  // Closes the innermost scope; one must be open.
  void close();

  // How many scopes are open.
  std::size_t depth() const { return scopes_.size(); }
  // The declarations of the open scope at `level`, 0 being the outermost.
  const NamespaceDeclarations& declarations(std::size_t level) const { return scopes_[level]; }

  // The namespace a name's prefix is bound to, by the innermost scope that binds it and there
  // by its first declaration of the prefix. The prefixes xml and xmlns are bound for good; an
  // unprefixed name takes the default namespace only when use_default is set, while a name of
  // an empty prefix (":name") always does; an unbound prefix gives no namespace.
  std::string_view resolve(std::string_view name, bool use_default) const;

 private:
  // Where a binding's declaration stands: its scope and its place there.
  struct Binding {
    std::size_t scope;
    std::size_t declaration;
  };

  std::vector<NamespaceDeclarations> scopes_;
  // The bindings of each bound prefix, innermost last.
  std::map<std::string, std::vector<Binding>, std::less<>> bindings_;
};

}  // namespace quib
