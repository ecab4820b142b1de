#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-color/photo/photo_import.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"

namespace quib {

// Decodes a PNG or PQ HDR PNG photo; takes the input over and closes it on every path.
Result<SourceWithMetadata> import_png(BufferedReader input,
                                  const ImportLimits& limits, const CancelFlag& cancel);

}  // namespace quib
