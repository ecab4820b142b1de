#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

// A JSON number in one of its three forms. Integers that are zero or above are always
// held unsigned; the signed form holds only negative integers; every value read with a
// fraction or an exponent, and every value built from a float, is a float.
class JsonNumber {
 public:
  enum class Form : std::uint8_t { Unsigned, Signed, Float };

  static JsonNumber from_unsigned(std::uint64_t value) { return JsonNumber(value); }
  static JsonNumber from_signed(std::int64_t value);
  static JsonNumber from_float(double value) { return JsonNumber(value); }

  Form form() const { return static_cast<Form>(value_.index()); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(value_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(value_); }
  double as_float() const { return std::get<double>(value_); }

  // Equal forms and equal values; floats compare as floats (NaN never equal, 0.0 == -0.0).
  friend bool operator==(const JsonNumber&, const JsonNumber&) = default;

 private:
  explicit JsonNumber(std::uint64_t value) : value_(value) {}
  explicit JsonNumber(std::int64_t value) : value_(value) {}
  explicit JsonNumber(double value) : value_(value) {}

  std::variant<std::uint64_t, std::int64_t, double> value_;
};

// The JSON value of package records, descriptors and manifests. A value owns its
// children outright; object keys are unique and kept in ascending byte order.
class PackageJson {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<PackageJson>;
  // std::string compares as unsigned bytes, which is the key order of the written text.
  using Object = std::map<std::string, PackageJson, std::less<>>;

  PackageJson() = default;  // null

  static PackageJson boolean(bool value) { return PackageJson(std::in_place_type<bool>, value); }
  static PackageJson number(JsonNumber value) {
    return PackageJson(std::in_place_type<JsonNumber>, value);
  }
  static PackageJson unsigned_integer(std::uint64_t value) {
    return number(JsonNumber::from_unsigned(value));
  }
  static PackageJson signed_integer(std::int64_t value) {
    return number(JsonNumber::from_signed(value));
  }
  static PackageJson floating(double value) { return number(JsonNumber::from_float(value)); }
  static PackageJson text(std::string value) {
    return PackageJson(std::in_place_type<std::string>, std::move(value));
  }
  static PackageJson array(Array elements = {}) {
    return PackageJson(std::in_place_type<Array>, std::move(elements));
  }
  static PackageJson object(Object members = {}) {
    return PackageJson(std::in_place_type<Object>, std::move(members));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  std::optional<bool> if_bool() const;
  const JsonNumber* if_number() const { return std::get_if<JsonNumber>(&value_); }
  const std::string* if_string() const { return std::get_if<std::string>(&value_); }
  const Array* if_array() const { return std::get_if<Array>(&value_); }
  Array* if_array() { return std::get_if<Array>(&value_); }
  const Object* if_object() const { return std::get_if<Object>(&value_); }
  Object* if_object() { return std::get_if<Object>(&value_); }

  // The member under `key` of an object; null for a missing key or a value that is no object.
  const PackageJson* find(std::string_view key) const;
  // Sets a member of an object, replacing a member of the same key. The value must be an object.
  void insert(std::string key, PackageJson member);

 private:
  using Value = std::variant<std::monostate, bool, JsonNumber, std::string, Array, Object>;
  template <typename T>
  PackageJson(std::in_place_type_t<T> type, T value) : value_(type, std::move(value)) {}

  Value value_;
};

// Structural equality: equal kinds, numbers only within one form, strings by bytes,
// arrays element by element, objects by equal keys with equal values.
bool package_json_eq(const PackageJson& a, const PackageJson& b);

// Sorts values stably by their "id" string member; values without one come first.
void sort_entries(std::vector<PackageJson>& entries);

// Decimal text of a signed 64-bit integer, "-" and the magnitude for negative values.
std::string signed_decimal_text(std::int64_t value);

}  // namespace quib
