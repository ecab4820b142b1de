#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "layer-core/base/invariant.h"

namespace quib {

inline constexpr std::size_t kBmpColorBytes = 3;
using BmpColor = std::array<std::uint8_t, kBmpColorBytes>;

// Palette colours as red, green, blue; an index beyond the palette takes entry 0.
class BmpPalette {
 public:
  BmpPalette() = default;
  explicit BmpPalette(std::vector<BmpColor> colors) : colors_(std::move(colors)) {
    require_invariant(!colors_.empty(), "empty BMP palette");
  }

  const BmpColor& color(std::uint32_t index) const { return index < colors_.size() ? colors_[index] : colors_[0]; }

 private:
  std::vector<BmpColor> colors_;
};

}  // namespace quib
