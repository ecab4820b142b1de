/*
 * Implements the PackageJson helpers declared with it: number construction that keeps non-negative
 * integers unsigned, object member lookup and replacement, recursive structural equality, a stable
 * sort by "id", and signed decimal text. Equality and sorting read values only through kind() and
 * the if_ accessors.
 */
#include "layer-core/json/package_json.h"

#include <algorithm>

#include "layer-core/base/invariant.h"

namespace quib {

JsonNumber JsonNumber::from_signed(std::int64_t value) {
  // Zero and positive values go to the unsigned form, so that from_signed(5) compares equal to
  // from_unsigned(5) under the form-sensitive operator==.
  if (value >= 0) return JsonNumber(static_cast<std::uint64_t>(value));
  return JsonNumber(value);
}

std::optional<bool> PackageJson::if_bool() const {
  if (const bool* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

const PackageJson* PackageJson::find(std::string_view key) const {
  const Object* members = if_object();
  if (members == nullptr) return nullptr;
  auto found = members->find(key);
  return found == members->end() ? nullptr : &found->second;
}

void PackageJson::insert(std::string key, PackageJson member) {
  Object* members = if_object();
  require_invariant(members != nullptr, "a member inserted into a JSON value that is no object");
  // insert_or_assign makes a repeated key replace the earlier member, which keeps keys unique.
  members->insert_or_assign(std::move(key), std::move(member));
}

bool package_json_eq(const PackageJson& a, const PackageJson& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case PackageJson::Kind::Null:
      return true;
    case PackageJson::Kind::Bool:
      return a.if_bool() == b.if_bool();
    case PackageJson::Kind::Number:
      return *a.if_number() == *b.if_number();
    case PackageJson::Kind::String:
      return *a.if_string() == *b.if_string();
    case PackageJson::Kind::Array:
      return std::ranges::equal(*a.if_array(), *b.if_array(), package_json_eq);
    case PackageJson::Kind::Object:
      // Both maps iterate in ascending key order, so comparing pairs in step matches keys to keys;
      // differing key sets fail at the first mismatch.
      return std::ranges::equal(*a.if_object(), *b.if_object(), [](const auto& x, const auto& y) {
        return x.first == y.first && package_json_eq(x.second, y.second);
      });
  }
  // Reached only if kind() yields a value outside the enumerators.
  return false;
}

namespace {

// The sort key of an entry: its "id" string, or nothing.
const std::string* entry_id(const PackageJson& entry) {
  const PackageJson* id = entry.find("id");
  return id == nullptr ? nullptr : id->if_string();
}

}  // namespace

void sort_entries(std::vector<PackageJson>& entries) {
  std::ranges::stable_sort(entries, [](const PackageJson& a, const PackageJson& b) {
    const std::string* key_a = entry_id(a);
    const std::string* key_b = entry_id(b);
    // A sorts before b only when b has an id and a has none or a smaller one; two id-less entries
    // compare equal and keep their order. Example: ids none, "b", "a" sort to none, "a", "b".
    if (key_b == nullptr) return false;
    return key_a == nullptr || *key_a < *key_b;
  });
}

std::string signed_decimal_text(std::int64_t value) {
  // Negating in unsigned arithmetic covers the int64 minimum, whose magnitude 9223372036854775808
  // no int64 can hold.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  return value < 0 ? "-" + digits : digits;
}

}  // namespace quib
