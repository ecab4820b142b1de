#pragma once

#include "layer-core/artwork/image_object.h"
#include "layer-core/artwork/paint_source.h"
#include "layer-core/authored/extent.h"
#include "layer-core/base/result.h"
#include "layer-core/color/sample_format.h"
#include "layer-core/color/working_space.h"

namespace quib {

inline constexpr char kPaintBaseOutsideDomain[] = "Paint base is outside its domain";
inline constexpr char kWorkingBaseDiffers[] = "Working paint base interpretation differs from the document";

// The image's decoded source is valid and its corners map to finite document positions.
Status check_image_placement(const ImageObject& object);

// The base's decoded source is valid and lies inside the paint source's domain; a base read
// as working pixels must be RGBA in the document's depth and working space, without a
// profile and not assumed.
Status check_paint_base(const PaintBase& base, Extent domain, WorkingSpace space, SampleFormat depth);

}  // namespace quib
