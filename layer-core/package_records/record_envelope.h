#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "layer-core/artwork/layer_structure.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/authored/extent.h"
#include "layer-core/authored/handle_table.h"
#include "layer-core/base/result.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_records/record_kind.h"

namespace quib {

inline constexpr char kMissingAuthoredObject[] = "Missing authored object";
inline constexpr char kNonfiniteAuthoredValue[] = "Nonfinite authored value";

// The authored record {"data": data, "id": identity text, "type": kind name}. The kind name
// must be a registered record kind.
PackageJson record_envelope(const AuthoredIdentity& identity, std::string_view kind, PackageJson data);

// {"object": reference of the object, "port": "color"}: the colour output of a stack or
// composition.
PackageJson color_port(const AuthoredIdentity& identity);

// The identity of a live object's slot, else "Missing authored object".
template <typename T>
Result<AuthoredIdentity> resolve_object_identity(const HandleTable<T>& table, AuthoredHandle handle) {
  if (!table.get(handle)) return fail(kMissingAuthoredObject);
  return table.slots()[handle].identity;
}

// The reference object of a live object.
template <typename T>
Result<PackageJson> object_reference(const HandleTable<T>& table, AuthoredHandle handle) {
  return reference_object(TRY(resolve_object_identity(table, handle)));
}

// The references of a stack's entry occurrences in entry order; the first dead entry ends
// the list with "Missing authored object".
Result<PackageJson::Array> entry_references(const HandleTable<Occurrence>& occurrences,
                                            const std::vector<AuthoredHandle>& entries);

// A 32-bit float as a JSON number.
PackageJson float_number(float value);

void put_flag_unless_default(PackageJson& data, std::string key, bool value, bool default_value);
// Leaves out exactly 1.0 (by bits); refuses a value that is not finite.
Status put_float_unless_one(PackageJson& data, std::string key, float value);
// "name": the text, unless it is empty.
void put_name_unless_empty(PackageJson& data, const SharedText& name);
// Leaves out an object without keys.
void put_nonempty_value(PackageJson& data, std::string key, PackageJson value);

// [x, y] as decimal texts.
PackageJson encode_offset_text(const PixelOffset& offset);

}  // namespace quib
