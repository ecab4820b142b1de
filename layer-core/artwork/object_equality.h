#pragma once

#include "layer-core/artwork/effect_object.h"
#include "layer-core/artwork/image_object.h"
#include "layer-core/artwork/output.h"
#include "layer-core/artwork/paint_source.h"
#include "layer-core/artwork/photo_metadata.h"
#include "layer-core/artwork/vector_content.h"
#include "layer-core/raster/raster.h"

namespace quib {

// Structural equality of authored objects, field by field: floats by value (a NaN equals
// nothing), shared lists by their elements, byte blocks as the same block or equal bytes,
// immutable contents as the same shared content or by identity and described fields.
// Compositions, stacks, occurrences and guides compare with ==.

// The same shared raster, or two rasters whose published revisions hold no tile and equal
// watercolour states; a raster without a published revision equals only itself.
bool raster_state_eq(const NewRaster& a, const NewRaster& b);

// Equal identities, and the same byte content or equal bytes.
bool byte_content_eq(const ContentRef& a, const ContentRef& b);

bool paint_base_eq(const PaintBase& a, const PaintBase& b);
bool output_eq(const Output& a, const Output& b);
bool image_object_eq(const ImageObject& a, const ImageObject& b);
bool vector_object_eq(const VectorObject& a, const VectorObject& b);
bool effect_object_eq(const EffectObject& a, const EffectObject& b);

// Each block absent on both sides, or the same shared block or equal bytes.
bool photo_metadata_eq(const PhotoMetadata& a, const PhotoMetadata& b);

}  // namespace quib
