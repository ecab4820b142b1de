#pragma once

#include "layer-color/photo/import_limits.h"
#include "layer-color/photo/photo_decoder_arguments.h"
#include "layer-color/photo/photo_format.h"
#include "layer-color/photo/photo_import.h"
#include "layer-core/io/buffered_reader.h"
#include "layer-core/io/cancel_flag.h"

namespace quib {

// Hands the input to the importer of the recognised format and brings every importer's
// result to one shape: sources without metadata get none, and only GIF, WebP, HEIF and
// AVIF can set the frame and image flags.
Result<PhotoImport> import_photo(PhotoFormat format, BufferedReader input,
                                 const PhotoDecoderArguments& arguments,
                                 const ImportLimits& limits, const CancelFlag& cancel);

// The reader's steps from the input to the import: the cancellation test, the magic bytes,
// the import limits, the format recognition and the importer.
Result<PhotoImport> import_from_input(BufferedReader input, const PhotoDecoderArguments& arguments,
                                      const CancelFlag& cancel);

}  // namespace quib
