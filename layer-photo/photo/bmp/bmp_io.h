#pragma once

#include "layer-photo/photo/photo_importer.h"

namespace quib {

// Decodes a BMP photo or headerless DIB data into a source without metadata; takes the input
// over and closes it on every path. Never polls the cancel flag.
Result<PhotoImport> import_bmp(ImportRequest request);

}  // namespace quib
