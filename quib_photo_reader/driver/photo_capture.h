#pragma once

#include "layer-photo/photo/photo_import.h"
#include "layer-core/base/result.h"
#include "layer-core/drawing_publication/capture.h"

namespace quib {

// Places an imported photo as the single layer of a new drawing, publishes the drawing and
// captures its default output: what the package is saved from.
Result<Capture> place_and_capture(PhotoImport imported);

}  // namespace quib
