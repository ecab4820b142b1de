#pragma once

#include <memory>
#include <string>

#include "layer-core/base/result.h"
#include "layer-core/document/drawing.h"
#include "layer-core/document/photo_metadata.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

// Places a decoded photo as the single layer of a new drawing; the sample format sets the
// document's range (U8 and U16 SDR, F16 and F32 HDR).
Result<Drawing> place_photo_in_document(DecodedSource source, PhotoMetadata metadata,
                                        std::shared_ptr<const std::string> layer_name,
                                        SampleFormat range);

}  // namespace quib
