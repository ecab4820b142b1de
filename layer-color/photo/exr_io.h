#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-color/photo/photo_import.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"

namespace quib {

// Decodes a flat scanline OpenEXR photo; takes the input over and closes it on every path.
Result<DecodedSource> import_exr(BufferedReader input,
                                  const ImportLimits& limits, const CancelFlag& cancel);

}  // namespace quib
