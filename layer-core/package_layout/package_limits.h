#pragma once

#include "layer-core/artwork/artwork.h"
#include "layer-core/base/result.h"
#include "layer-core/drawing/publish_limits.h"

namespace quib {

// Whether a live paint source, or else a live coverage source, has an edit in progress.
bool has_edit_in_progress(const Artwork& artwork);

// Whether the artwork's package would fit the limits, answered without saving: its records
// and resources are encoded as a save would, the manifest is built with a worst-case
// descriptor per resource and a worst-case preview, and its text is measured against the
// manifest bound (at most 64 MiB) and validated. An artwork with an edit in progress or an
// unpublished raster is not measured and fits.
Status check_package_limits(const Artwork& artwork, const PublishLimits& limits);

}  // namespace quib
