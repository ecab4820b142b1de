#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

// Decodes a BMP photo or headerless DIB data; takes the input over and closes it on every path.
Result<DecodedSource> import_bmp(BufferedReader input, const ImportLimits& limits);

}  // namespace quib
