#pragma once

#include <expected>

#include "layer-core/drawing/drawing.h"
#include "layer-core/drawing/drawing_error.h"

namespace quib {

// Makes an artwork a drawing: admits its composition, takes a document owner number (kept
// even when a later step fails), gives it a new memory record under the process budget
// (created by the first seal), checks the drawing invariants and registers every resource
// it holds once to catch conflicting identities. The editing state is left empty.
std::expected<Drawing, DrawingError> seal_drawing(Artwork artwork);

}  // namespace quib
