#pragma once

#include "layer-photo/photo/photo_decoder_arguments.h"
#include "layer-photo/photo/photo_import.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

// The reader's steps from the input to the import: the cancellation test, the magic bytes,
// the import limits, the format recognition and the chosen importer, which takes the input over.
Result<PhotoImport> import_from_input(BufferedReader input, const PhotoDecoderArguments& arguments,
                                      const CancelFlag& cancel);

}  // namespace quib
