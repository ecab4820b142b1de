#pragma once

#include <memory>
#include <optional>

#include "layer-core/artwork/vector_content.h"
#include "layer-core/projective/image_affine.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// Vector content for which an image object's image is the raster fallback. The content
// exists in two forms: with a next-item counter and without one.
struct PlacedVector {
  std::shared_ptr<const VectorContent> content;
  bool has_counter = true;
};

// A placed immutable image.
struct ImageObject {
  ContentRef image;
  ImageAffine affine;
  // Set: smooth interpolation; clear: nearest neighbour.
  bool smoothing = true;
  std::optional<PlacedVector> vector;
};

}  // namespace quib
