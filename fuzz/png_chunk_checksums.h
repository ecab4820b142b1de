#pragma once

#include <cstddef>
#include <cstdint>

namespace quib::fuzz {

// Rewrites the CRC of every whole chunk of a PNG in place, so that a mutated file gets past the
// decoder's checksum test and into the code behind it; other bytes are left alone.
void repair_png_chunk_checksums(std::uint8_t* data, std::size_t size);

}  // namespace quib::fuzz
