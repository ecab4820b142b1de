#pragma once

#include <optional>

#include "layer-core/artwork/artwork.h"
#include "layer-core/authored/extent.h"
#include "layer-core/base/result.h"
#include "layer-core/drawing/admitted_scene.h"
#include "layer-core/drawing/paint_target.h"

namespace quib {

inline constexpr char kMissingComposition[] = "Missing composition";
inline constexpr char kOutsideEditableSubset[] = "Artwork is outside the editable subset";
inline constexpr char kMissingStack[] = "Missing stack";
inline constexpr char kMissingOccurrence[] = "Missing occurrence";
inline constexpr char kSelectionLayersCannotAttach[] = "Selection Layers cannot attach";
inline constexpr char kOnlyAdjustmentsAttach[] = "Only adjustments can attach effects";
inline constexpr char kAttachedEffectNeedsTarget[] = "An attached effect needs paint or an isolated group below";
inline constexpr char kOnlyIsolatedContentClips[] = "Only isolated content can clip";
inline constexpr char kStackAdjustmentSplitsRun[] = "A stack adjustment cannot split a clipping run";
inline constexpr char kClippedContentNeedsBase[] = "Clipped content needs paint or an isolated group below";
inline constexpr char kAttachmentNeedsTarget[] = "An attachment needs a target in its stack";
inline constexpr char kMissingPlacedOccurrence[] = "Missing placed occurrence";

// Whether the artwork's layer structure is one the editor holds, and where every
// occurrence stands in it: placement order (depth first, a group's contents right after
// the group), groups, stacks, clipping runs, attached effects and the users of content
// objects and masks.
Result<AdmittedScene> admit_composition(const Artwork& artwork);

// The document-space origin of an occurrence's mask: its offset, the layer's own offset
// when linked, and the offsets of every enclosing group. Absent for a handle that names no
// live occurrence and for an occurrence without a mask.
std::optional<PixelOffset> mask_origin(const Artwork& artwork, const AdmittedScene& scene,
                                       AuthoredHandle occurrence);

// The occurrence's offset plus the offsets of every enclosing group; (0, 0) for none.
PixelOffset layer_origin(const Artwork& artwork, const AdmittedScene& scene,
                         std::optional<AuthoredHandle> occurrence);

// The extent of a live paint or coverage source's domain; the root composition's size for
// a selection target and for a handle that names nothing.
Extent paint_target_extent(const Artwork& artwork, const PaintTarget& target);

}  // namespace quib
