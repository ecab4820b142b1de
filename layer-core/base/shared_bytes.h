#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace quib {

// An immutable byte buffer shared by reference counting and never copied to be shared.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// `length` bytes of the buffer from `offset`, or the rest of it when no length is given; none
// when that reaches past the buffer's end.
inline std::optional<std::span<const std::uint8_t>> shared_bytes_part(const SharedBytes& buffer,
                                                                      std::uint64_t offset,
                                                                      std::optional<std::uint64_t> length) {
  std::span<const std::uint8_t> whole(*buffer);
  if (offset > whole.size()) return std::nullopt;
  std::uint64_t room = whole.size() - offset;
  if (length.value_or(room) > room) return std::nullopt;
  return whole.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length.value_or(room)));
}

}  // namespace quib
