#pragma once

#include <expected>

#include "layer-core/artwork/photo_metadata.h"
#include "layer-core/base/result.h"
#include "layer-core/color/sample_format.h"
#include "layer-core/drawing/drawing.h"
#include "layer-core/drawing/drawing_error.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

inline constexpr char kHdrPlacementNeedsHdrDocument[] =
    "HDR placement requires an HDR document; export an SDR rendition for SDR placement";

// Places a decoded photo as the single paint layer (its base image, shared) of a new
// admitted drawing in the working space matching the photo's profile (ProPhoto when none
// does). The depth is the document's sample format: U8 and U16 give an SDR document that
// blends perceptually, F16 and F32 an HDR one.
Result<Drawing> place_photo_in_document(DecodedSource source, PhotoMetadata metadata, SharedText layer_name,
                                        SampleFormat depth);

// Removes the bottom layer of the root stack when it is the default paper, and reseals;
// the drawing keeps its editing state. Any other drawing is returned unchanged.
std::expected<Drawing, DrawingError> drop_default_paper(Drawing drawing);

// Every placed image (each identity once) can be shown in the document: a valid source,
// an HDR source only in an HDR document, and a conversion into the document's space.
Status validate_placed_sources(const Drawing& drawing);

}  // namespace quib
