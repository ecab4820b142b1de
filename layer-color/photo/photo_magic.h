#pragma once

#include "layer-color/photo/photo_format.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

// Notes where the photo starts, reads its magic bytes and puts the input back at the start
// with an empty buffer, so that the importer reads the photo from its first byte.
Result<PhotoMagic> read_magic(BufferedReader& input);

}  // namespace quib
