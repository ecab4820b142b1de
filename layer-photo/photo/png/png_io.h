#pragma once

#include "layer-photo/photo/photo_importer.h"

namespace quib {

// Decodes a PNG or PQ HDR PNG photo; takes the input over and closes it on every path.
Result<PhotoImport> import_png(ImportRequest request);

}  // namespace quib
