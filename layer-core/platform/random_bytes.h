#pragma once

#include <cstdint>
#include <span>

namespace quib {

// Fills the bytes from the system's random source; stops the process when the source fails.
void fill_random_bytes(std::span<std::uint8_t> bytes);

}  // namespace quib
