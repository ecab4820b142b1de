#pragma once

#include "layer-core/artwork/artwork.h"
#include "layer-core/artwork/paint_operation.h"
#include "layer-core/drawing/drawing.h"

namespace quib {

// Structural equality, used to tell whether an edit changed an artwork: the drawing
// identities and root compositions, then every table in artwork order (slot counts,
// identities, objects in the same slots, maps), the default outputs, the photo metadata and
// the preserved content. Objects compare field by field even when both sides hold one shared
// object (a NaN value equals nothing); only immutable contents compare equal by being the
// same shared content.
bool artwork_eq(const Artwork& a, const Artwork& b);

bool paint_source_eq(const PaintSource& a, const PaintSource& b);
bool coverage_source_eq(const CoverageSource& a, const CoverageSource& b);

// Placement, coverage use, the own coverage's default coverage, raster and edits in progress,
// selection, flags, coverage target, offset, then the kind and its payload.
bool paint_operation_eq(const PaintOperation& a, const PaintOperation& b);

// Equal artworks and equal admitted scenes.
bool nested_drawing_eq(const Drawing& a, const Drawing& b);

}  // namespace quib
