#pragma once

#include "layer-color/photo/photo_decoder_arguments.h"
#include "layer-color/photo/import_limits.h"
#include "layer-color/photo/photo_import.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"

namespace quib {

// Decodes a JPEG photo, also CMYK, YCCK and gain-map HDR; takes the input over and closes it on every path.
Result<SourceWithMetadata> import_jpeg(BufferedReader input,
                                  const PhotoDecoderArguments& arguments, const CancelFlag& cancel);

}  // namespace quib
