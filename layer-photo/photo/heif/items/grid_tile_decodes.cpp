/*
 * For each distinct tile item of a grid, keeps the index at which it was last decoded. It uses a
 * sorted list of items and a parallel list of places, sized once in the constructor.
 */
#include "layer-photo/photo/heif/items/grid_tile_decodes.h"

#include <algorithm>

#include "layer-core/base/invariant.h"

namespace quib {

GridTileDecodes::GridTileDecodes(std::span<const std::uint32_t> tiles) : items_(tiles.begin(), tiles.end()) {
  std::ranges::sort(items_);
  const auto repeated = std::ranges::unique(items_);
  items_.erase(repeated.begin(), repeated.end());
  places_.resize(items_.size());
}

std::optional<std::size_t> GridTileDecodes::last_decoded(std::uint32_t item) const { return places_[slot(item)]; }

void GridTileDecodes::decoded(std::uint32_t item, std::size_t index) { places_[slot(item)] = index; }

std::size_t GridTileDecodes::slot(std::uint32_t item) const {
  const auto found = std::ranges::lower_bound(items_, item);
  // Asking about an item outside the grid's tile list breaks the invariant.
  require_invariant(found != items_.end() && *found == item, "a grid's tile item is one of its tiles");
  return static_cast<std::size_t>(found - items_.begin());
}

}  // namespace quib
