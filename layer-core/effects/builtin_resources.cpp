/*
 * Looks up a built-in resource by exact name in a table and returns a shared copy of its bytes, or
 * fails with a message naming the missing resource.
 */
#include "layer-core/effects/builtin_resources.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quib {

Result<SharedBytes> find_builtin_resource(ResourceTable table, std::string_view name) {
  auto row = std::ranges::find(table, name, &BuiltinResource::name);
  if (row == table.end()) return fail("Missing filter resource: " + std::string(name));
  // Each call allocates a new vector holding the row's contents, so the result is independent of
  // the table's storage.
  return std::make_shared<const std::vector<std::uint8_t>>(row->contents.begin(),
                                                           row->contents.end());
}

}  // namespace quib
