#pragma once

#include <cstdint>

namespace quib {

// The size class of a buffer of n bytes (n at most 2^63): 4,096 up to 4,096 bytes, above
// that n raised to the next multiple of an eighth of the power of two that holds it, so
// that every doubling has eight classes.
std::uint64_t tile_size_class(std::uint64_t n);

}  // namespace quib
