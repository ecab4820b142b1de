#pragma once

#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/effect_catalogs/effect_catalog.h"

namespace quib {

// 1 to 128 bytes, each an ASCII letter or digit, "-", ".", "_" or ":".
bool is_catalog_identifier(std::string_view text);

// Categories first (ids and labels, no id twice), then each definition in order: its ids,
// label, icon and category, its program at its defaults, its preview and its presets.
// Gives the text of the first failing rule.
Status check_effect_catalog(const EffectCatalog& catalog);

}  // namespace quib
