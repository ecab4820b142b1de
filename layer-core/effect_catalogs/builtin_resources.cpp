/*
 * Looks up built-in resources by exact name with a linear search, returning either a view into the
 * table's own data or a new shared copy.
 */
#include "layer-core/effect_catalogs/builtin_resources.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quib {

Result<std::span<const std::uint8_t>> builtin_resource_contents(ResourceTable table, std::string_view name) {
  auto row = std::ranges::find(table, name, &BuiltinResource::name);
  if (row == table.end()) return fail("Missing filter resource: " + std::string(name));
  return row->contents;
}

// TRY returns the lookup's failure early; on success the span's bytes are copied into a new
// vector.
Result<SharedBytes> find_builtin_resource(ResourceTable table, std::string_view name) {
  std::span<const std::uint8_t> contents = TRY(builtin_resource_contents(table, name));
  return std::make_shared<const std::vector<std::uint8_t>>(contents.begin(), contents.end());
}

}  // namespace quib
