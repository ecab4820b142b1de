#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_model/effect_value.h"

namespace quib {

// Values by parameter key, kept in ascending byte order of the keys, one value per key.
class EffectValueMap {
 public:
  using Entry = std::pair<SharedText, EffectValue>;

  // Sets the value of a key, replacing the value it had.
  void insert_or_assign(SharedText key, EffectValue value);
  const EffectValue* find(std::string_view key) const;
  std::span<const Entry> entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

// A JSON object of values by key; a key given twice keeps its later value.
JsonResult<EffectValueMap> read_effect_value_map(EffectJsonReader& reader);

}  // namespace quib
