#pragma once

#include "layer-photo/photo/photo_importer.h"

namespace quib {

// Decodes a flat scanline OpenEXR photo into linear F32 samples, a source without metadata;
// takes the input over and closes it on every path. The cancel flag is polled before reading
// and before each block.
Result<PhotoImport> import_exr(ImportRequest request);

}  // namespace quib
