#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quib {

// The IPTC-NAA block (resource 0x0404) of Photoshop image resources: the data of the first
// such block, walking "8BIM" blocks until one does not start with "8BIM", does not fit, or
// leaves fewer than 4 bytes after it.
std::optional<std::vector<std::uint8_t>> iptc_from_photoshop_resources(std::span<const std::uint8_t> resources);

}  // namespace quib
