#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-color/photo/photo_import.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"

namespace quib {

// Decodes a HEIF or AVIF photo (the first frame of a sequence); takes the input over and closes it on every path.
Result<PhotoImport> import_avif(BufferedReader input,
                                  const ImportLimits& limits, const CancelFlag& cancel);

}  // namespace quib
