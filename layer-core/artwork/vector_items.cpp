/*
 * Implements deep equality for vector chunks through overloaded same() functions, one per item,
 * element, paint and preserved-data type. Shared bytes match by pointer or by contents. A variant
 * overload dispatches on the held alternative, so item and element variants recurse into the
 * matching overload.
 */
#include "layer-core/artwork/vector_items.h"

#include <algorithm>

#include "layer-core/base/optional_eq.h"

namespace quib {
namespace {

bool same_bytes(const SharedBytes& a, const SharedBytes& b) {
  if (a == b) return true;
  // Distinct pointers match only when both are non-null and their bytes are equal; one null and
  // one non-null never match.
  return a && b && *a == *b;
}

template <typename T, typename Eq>
bool same_list(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
  // The four-iterator std::equal also returns false when the two lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), eq);
}

bool same(const PreservedField& a, const PreservedField& b) {
  return a.key == b.key && same_bytes(a.bytes, b.bytes);
}

bool same(const PreservedFields& a, const PreservedFields& b) {
  // The lambda given to pointee_eq compares two field lists in order, key and bytes per entry.
  return pointee_eq(a, b, [](const auto& x, const auto& y) {
    return same_list(x, y, [](const PreservedField& f, const PreservedField& g) { return same(f, g); });
  });
}

bool same(const PreservedRecord& a, const PreservedRecord& b) {
  return a.kind == b.kind && a.id == b.id && same_bytes(a.payload, b.payload);
}

bool same(const RgbColor& a, const RgbColor& b) {
  return a.space == b.space && a.rgba == b.rgba && a.linear_rgb == b.linear_rgb;
}

bool same(const ColorPaint& a, const ColorPaint& b) {
  return same(a.color, b.color) && same(a.preserved_fields, b.preserved_fields);
}

// These are declared before the variant overload so that its body can name them; element and item
// variants hold these types.
bool same(const PlainElement& a, const PlainElement& b);
bool same(const WeightedElement& a, const WeightedElement& b);
bool same(const AuthoredVectorItem& a, const AuthoredVectorItem& b);
bool same(const EmptyVectorItem& a, const EmptyVectorItem& b);

// The same alternative holding equal values.
template <typename... Ts>
bool same(const std::variant<Ts...>& a, const std::variant<Ts...>& b) {
  // Once the indexes match, std::get on b retrieves the same alternative being visited in a, so it
  // cannot throw.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& held) {
        // remove_cvref_t strips the const reference from the visited value to name the alternative
        // type for std::get.
        return same(held, std::get<std::remove_cvref_t<decltype(held)>>(b));
      },
      a);
}

bool same(const PlainElement& a, const PlainElement& b) {
  return same(a.paint, b.paint) && same(a.preserved_fields, b.preserved_fields);
}

bool same(const WeightedElement& a, const WeightedElement& b) {
  return same(a.paint, b.paint) && a.width == b.width && a.first_mode == b.first_mode &&
         a.second_mode == b.second_mode && a.limit == b.limit &&
         pointee_eq(a.profile, b.profile, std::equal_to<>()) &&
         same(a.preserved_fields, b.preserved_fields);
}

bool same(const AuthoredVectorItem& a, const AuthoredVectorItem& b) {
  // Paths, elements and parameters are shared pointers compared through pointee_eq. Each
  // VectorElement recurses through the variant overload to its plain, weighted or preserved form.
  return a.id == b.id && a.name == b.name && pointee_eq(a.paths, b.paths, std::equal_to<>()) &&
         pointee_eq(a.elements, b.elements,
                     [](const auto& x, const auto& y) {
                       return same_list(x, y, [](const VectorElement& f, const VectorElement& g) {
                         return same(f, g);
                       });
                     }) &&
         pointee_eq(a.parameters, b.parameters, std::equal_to<>()) && a.flag_a == b.flag_a &&
         a.flag_b == b.flag_b && a.flag_c == b.flag_c && same(a.preserved_fields, b.preserved_fields);
}

// Empty items carry no data, so any two are equal.
bool same(const EmptyVectorItem&, const EmptyVectorItem&) { return true; }

}  // namespace

bool vector_chunk_eq(const VectorChunk& a, const VectorChunk& b) {
  // The summary's defaulted == includes item identities and the decode error. The chunk's
  // identity, encoded length, stored form and integrity are not compared.
  return a.next_item == b.next_item && a.summary == b.summary &&
         pointee_eq(a.items, b.items, [](const auto& x, const auto& y) {
           return same_list(x, y, [](const VectorItem& f, const VectorItem& g) { return same(f, g); });
         });
}

}  // namespace quib
