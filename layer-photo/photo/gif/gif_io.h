#pragma once

#include "layer-photo/photo/photo_importer.h"

namespace quib {

// Decodes the first frame of a GIF87a or GIF89a file onto its logical screen as RGBA; the file
// has more frames when it holds two or more. Takes the input over and closes it on every path.
Result<PhotoImport> import_gif(ImportRequest request);

}  // namespace quib
