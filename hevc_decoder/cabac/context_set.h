#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quib::hevc {

inline constexpr std::size_t kContextCount = 179;

// The states of all CABAC context variables, one byte each ((pStateIdx << 1) | valMps),
// saved and restored by value.
using ContextSet = std::array<std::uint8_t, kContextCount>;

}  // namespace quib::hevc
