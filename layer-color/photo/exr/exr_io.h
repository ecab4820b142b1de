#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

// Decodes a flat scanline OpenEXR photo into linear F32 samples; takes the input over and
// closes it on every path. The flag is polled before reading and before each block.
Result<DecodedSource> import_exr(BufferedReader input, const ImportLimits& limits, const CancelFlag& cancel);

}  // namespace quib
