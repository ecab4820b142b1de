#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-color/photo/photo_import.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"

namespace quib {

// Decodes the first frame of a GIF; takes the input over and closes it on every path.
Result<PhotoImport> import_gif(BufferedReader input, const ImportLimits& limits);

}  // namespace quib
