#pragma once

#include <cstdint>

#include "layer-core/drawing/drawing.h"

namespace quib {

// A drawing after publication, with its publication state. The state's change lists come
// with the recorded changes of editing, which this program does not make.
struct PublishedDrawing {
  Drawing drawing;
  // Copied into captures; 0 at publication.
  std::uint64_t publication_marker = 0;
};

// Publishes a drawing; cannot fail.
PublishedDrawing publish_drawing(Drawing drawing);

}  // namespace quib
