/*
 * Compares preserved package content by value. Records are compared by their JSON. Resources are
 * compared by every descriptor field, with the backing compared by shared-pointer address.
 */
#include "layer-core/artwork/preserved_content.h"

#include <algorithm>

namespace quib {

bool opaque_resource_eq(const PreservedResource& a, const PreservedResource& b) {
  return a.identity == b.identity && a.type == b.type && package_json_eq(a.data, b.data) &&
         a.encoding == b.encoding && package_json_eq(a.extra, b.extra) && a.backing == b.backing &&
         a.offset == b.offset && a.length == b.length && a.crc32 == b.crc32;
}

bool preserved_content_eq(const PreservedContent& a, const PreservedContent& b) {
  auto same_record = [](const auto& x, const auto& y) {
    return x.first == y.first && package_json_eq(x.second, y.second);
  };
  auto same_resource = [](const auto& x, const auto& y) {
    // Identical shared pointers skip the field-by-field comparison.
    return x.first == y.first && (x.second == y.second || opaque_resource_eq(*x.second, *y.second));
  };
  // Both maps are ordered by identity, so the four-iterator std::equal compares entries pairwise
  // and returns false when the counts differ.
  return std::equal(a.records.begin(), a.records.end(), b.records.begin(), b.records.end(), same_record) &&
         std::equal(a.resources.begin(), a.resources.end(), b.resources.begin(), b.resources.end(),
                    same_resource);
}

}  // namespace quib
