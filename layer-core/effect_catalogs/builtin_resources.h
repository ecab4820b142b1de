#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/base/shared_bytes.h"

namespace quib {

// One named text file built into the program: an effect package or a WGSL module.
struct BuiltinResource {
  std::string_view name;
  std::span<const std::uint8_t> contents;
};

// Rows sorted by name in ascending byte order.
using ResourceTable = std::span<const BuiltinResource>;

// The files of layer-core/effect_catalogs/builtin/, embedded by the build.
ResourceTable builtin_resource_table();

// The contents of the row with exactly this name, in the program's own read-only data;
// "Missing filter resource: " and the name when there is none.
Result<std::span<const std::uint8_t>> builtin_resource_contents(ResourceTable table, std::string_view name);

// A new copy of the contents of the row with exactly this name; the same failure.
Result<SharedBytes> find_builtin_resource(ResourceTable table, std::string_view name);

}  // namespace quib
