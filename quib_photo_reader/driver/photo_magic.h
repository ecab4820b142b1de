#pragma once

#include <array>
#include <cstdint>

#include "layer-core/io/buffered_reader.h"

namespace quib {

// The first bytes of the input, from which the format is recognised.
using PhotoMagic = std::array<std::uint8_t, 8>;

// Notes where the photo starts, reads its magic bytes and puts the input back at the start
// with an empty buffer, so that the importer reads the photo from its first byte.
Result<PhotoMagic> read_magic(BufferedReader& input);

}  // namespace quib
