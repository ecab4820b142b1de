/*
 * Keeps parameter values in a vector sorted by key bytes, and both lookup and insertion
 * binary-search it with lower_bound on the key's view. read_effect_value_map fills the map from a
 * JSON object, and a repeated key overwrites the earlier value.
 */
#include "layer-core/effect_model/effect_value_map.h"

#include <algorithm>

namespace quib {
namespace {

auto entry_key = [](const EffectValueMap::Entry& entry) { return entry.first.view(); };

}  // namespace

// lower_bound finds the first entry not less than key. An equal key replaces that entry's value;
// otherwise inserting at that spot keeps the order, shifting later entries.
void EffectValueMap::insert_or_assign(SharedText key, EffectValue value) {
  auto place = std::ranges::lower_bound(entries_, key.view(), {}, entry_key);
  if (place != entries_.end() && place->first == key)
    place->second = std::move(value);
  else
    entries_.emplace(place, std::move(key), std::move(value));
}

// Returns null for a missing key. The pointer points into entries_, and any later insertion can
// invalidate it.
const EffectValue* EffectValueMap::find(std::string_view key) const {
  auto place = std::ranges::lower_bound(entries_, key, {}, entry_key);
  if (place == entries_.end() || place->first != key) return nullptr;
  return &place->second;
}

JsonResult<EffectValueMap> read_effect_value_map(EffectJsonReader& reader) {
  if (JSON_TRY(reader.peek()) != JsonToken::Object)
    return std::unexpected(reader.invalid_type("a map"));
  EffectValueMap map;
  EffectJsonReader::ObjectCursor cursor = JSON_TRY(reader.enter_object());
  while (std::optional<std::string_view> key = JSON_TRY(reader.next_key(cursor))) {
    // The map stores its own copy of each key rather than the reader's view.
    SharedText owned_key(*key);
    map.insert_or_assign(std::move(owned_key), JSON_TRY(read_effect_value(reader)));
  }
  return map;
}

}  // namespace quib
