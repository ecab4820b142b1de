#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/box/four_cc.h"

namespace quib {

// One property box, a child of `ipco` or of a sample entry, not interpreted until an image asks
// for its properties; but what takes a search of its bytes is found once, when it is stored, so
// that the images that share it (every tile of a grid) do not search it again.
struct StoredProperty {
  FourCc type{};
  std::span<const std::uint8_t> payload;
  // Of an `auxC`: the bytes after its version word up to the first NUL; none without a NUL.
  std::optional<std::span<const std::uint8_t>> auxiliary_type;
};

// The box of `type` and `payload` as a property.
StoredProperty stored_property(const FourCc& type, std::span<const std::uint8_t> payload);

}  // namespace quib
