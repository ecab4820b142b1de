#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace quib {

// One range of one tile read source; identical keys share one read.
struct TileReadKey {
  std::uint64_t source_id = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  auto operator<=>(const TileReadKey&) const = default;
};

struct TileReadKeyHash {
  std::size_t operator()(const TileReadKey& key) const {
    std::size_t hash = std::hash<std::uint64_t>{}(key.source_id);
    for (std::uint64_t part : {key.offset, key.length})
      hash = hash * 0x9E3779B97F4A7C15ull + std::hash<std::uint64_t>{}(part);
    return hash;
  }
};

}  // namespace quib
