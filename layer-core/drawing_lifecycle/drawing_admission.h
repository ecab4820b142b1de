#pragma once

#include "layer-core/base/result.h"
#include "layer-core/drawing/drawing.h"
#include "layer-core/drawing/publish_limits.h"

namespace quib {

inline constexpr char kInvalidOrOversizedArtwork[] = "Invalid or oversized artwork";
inline constexpr char kSourceExceedsDimensionLimit[] = "Source image exceeds the dimension limit";
inline constexpr char kSelectionExceedsImageLimit[] = "Selection exceeds the image limit";
inline constexpr char kTargetExceedsDimensionLimit[] = "Target exceeds the dimension limit";
inline constexpr char kInvalidArtworkRevision[] = "Invalid artwork revision";

// Whether a drawing may be published: its invariants, its limits, then the consistency of
// what would be published.
Status admit_drawing(const Drawing& drawing, const PublishLimits& limits);

// The drawing against the limits: sides and live layers, the resident memory of its
// immutable resources, the working memory of its selections and paint targets, and a dry
// run of its package manifest. Every shared buffer counts once; estimates saturate.
Status check_publish_limits(const Drawing& drawing, const PublishLimits& limits);

// The invariants, the artwork revision, every decoded source, every selection and every
// published paint plane.
Status check_publishable(const Drawing& drawing);

}  // namespace quib
