#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quib {

// Where each tile item of one grid was last decoded, by its place in the grid's tile list. All
// its memory is taken before the first tile is decoded: a note taken after each decode would
// sit in the memory the decoder had just given back and keep the next decode of the same size
// from reusing it, so that every tile would grow the heap by what one decode holds.
class GridTileDecodes {
 public:
  explicit GridTileDecodes(std::span<const std::uint32_t> tiles);

  std::optional<std::size_t> last_decoded(std::uint32_t item) const;
  void decoded(std::uint32_t item, std::size_t index);

 private:
  std::size_t slot(std::uint32_t item) const;

  // The distinct tile items in order, and where each was last decoded.
  std::vector<std::uint32_t> items_;
  std::vector<std::optional<std::size_t>> places_;
};

}  // namespace quib
