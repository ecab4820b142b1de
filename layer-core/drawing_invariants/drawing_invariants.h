#pragma once

#include <map>
#include <memory>

#include "layer-core/drawing/drawing.h"
#include "layer-core/drawing/drawing_error.h"

namespace quib {

inline constexpr char kInvalidSourceExtent[] = "Invalid source extent";
inline constexpr char kFloatDocumentsBlendLinear[] = "Float documents blend in linear light";
inline constexpr char kInvalidOccurrenceValue[] = "Invalid occurrence value";
inline constexpr char kEffectsHaveNoOffset[] = "Effects and selections have no layer offset";
inline constexpr char kOnlyPaintLocksAlpha[] = "Only paint layers lock transparency";
inline constexpr char kOffsetOutOfRange[] = "A layer offset exceeds the editor's range";
inline constexpr char kOnlyGroupsPassThrough[] = "Only groups can use Pass Through";
inline constexpr char kReleaseAttachments[] = "Release attachments before switching to Pass Through";
inline constexpr char kSelectionLayersHoldNoArtwork[] = "Selection Layers cannot contain artwork";
inline constexpr char kInvalidSdrRendition[] = "Invalid SDR rendition";
inline constexpr char kInvalidOutputContext[] = "Invalid output context";
inline constexpr char kInvalidProofRecipe[] = "Invalid proof recipe";
inline constexpr char kConflictingImageIdentity[] = "Conflicting immutable image identity";
inline constexpr char kUnexpectedSpatialReference[] = "Missing or unexpected effect spatial reference";
inline constexpr char kInvalidSpatialMapping[] = "Invalid effect spatial mapping";
inline constexpr char kInvalidReferenceExtent[] = "Invalid effect reference extent";

// The rules every sealed drawing keeps, whatever limits a caller sets, checked in a fixed
// order (tables in handle order); the first failure decides. Reads only.
DrawingStatus check_drawing_invariants(const Drawing& drawing);

using ImageIdentityMap = std::map<AuthoredIdentity, std::shared_ptr<const RasterContent>>;

// Every placed image's identity with its content; one identity naming two contents that
// differ is refused.
std::expected<ImageIdentityMap, DrawingError> check_image_identities(const Artwork& artwork);

// The effect's program and values, and the spatial reference the program needs.
Status check_effect_spatial_reference(const EffectObject& effect);

// The drawing's root composition; a drawing without one stops the process.
const Composition& root_composition_of(const Drawing& drawing);

// Whether the mask offset, or the mask's document-space origin, leaves the editor's range
// (2^24 each way); also true for an occurrence without a mask or one that is not live.
bool mask_offset_out_of_range(const Drawing& drawing, AuthoredHandle occurrence, PixelOffset offset);

}  // namespace quib
