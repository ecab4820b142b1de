/*
 * Builds the JSON pieces of authored records: the record envelope, references and ports, and
 * members that are left out when they hold their default value.
 */
#include "layer-core/package_records/record_envelope.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "layer-core/base/invariant.h"
#include "layer-core/package_records/record_kind.h"

namespace quib {

PackageJson record_envelope(const AuthoredIdentity& identity, std::string_view kind, PackageJson data) {
  const RecordKind* row = find_record_kind(kind);
  // An unregistered kind is an invariant failure, not a failing Result. The written type is the
  // registry row's name.
  if (!row) invariant_failed("Registered authored record");
  return PackageJson::object({{"data", std::move(data)},
                              {"id", PackageJson::text(identity.hex())},
                              {"type", PackageJson::text(std::string(row->name))}});
}

PackageJson color_port(const AuthoredIdentity& identity) {
  return PackageJson::object({{"object", reference_object(identity)}, {"port", PackageJson::text("color")}});
}

Result<PackageJson::Array> entry_references(const HandleTable<Occurrence>& occurrences,
                                            const std::vector<AuthoredHandle>& entries) {
  PackageJson::Array references;
  references.reserve(entries.size());
  // Stops at the first entry without a live object and returns that error, not a partial list.
  for (AuthoredHandle entry : entries) references.push_back(TRY(object_reference(occurrences, entry)));
  return references;
}

PackageJson float_number(float value) { return PackageJson::floating(value); }

void put_flag_unless_default(PackageJson& data, std::string key, bool value, bool default_value) {
  if (value != default_value) data.insert(std::move(key), PackageJson::boolean(value));
}

Status put_float_unless_one(PackageJson& data, std::string key, float value) {
  if (!std::isfinite(value)) return fail(kNonfiniteAuthoredValue);
  // The comparison is by bits, so only exactly 1.0f is omitted, and a value such as 0.99999994f is
  // written. Non-finite values are refused before this test.
  if (std::bit_cast<std::uint32_t>(value) != std::bit_cast<std::uint32_t>(1.0f))
    data.insert(std::move(key), float_number(value));
  return {};
}

void put_name_unless_empty(PackageJson& data, const SharedText& name) {
  if (!name.empty()) data.insert("name", PackageJson::text(std::string(name.view())));
}

void put_nonempty_value(PackageJson& data, std::string key, PackageJson value) {
  const PackageJson::Object* members = value.if_object();
  // Only an empty object is skipped. Empty arrays, empty text and every other value are inserted.
  if (members && members->empty()) return;
  data.insert(std::move(key), std::move(value));
}

PackageJson encode_offset_text(const PixelOffset& offset) {
  // Each coordinate becomes signed decimal text, x first, so the array holds two strings rather
  // than numbers.
  return PackageJson::array(
      {PackageJson::text(signed_decimal_text(offset.x)), PackageJson::text(signed_decimal_text(offset.y))});
}

}  // namespace quib
