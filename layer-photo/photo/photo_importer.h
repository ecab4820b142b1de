#pragma once

#include "layer-photo/photo/import_limits.h"
#include "layer-photo/photo/photo_decoder_arguments.h"
#include "layer-photo/photo/photo_import.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

// What the driver hands every importer: the input reader, which the importer owns from then
// on and closes on every path, the process arguments with the limits derived from them, and
// the cancel flag, lent.
struct ImportRequest {
  BufferedReader input;
  PhotoDecoderArguments arguments;
  ImportLimits limits;
  const CancelFlag& cancel;
};

// Every importer's entry: the photo with its metadata and status flags, or an error text.
using PhotoImporter = Result<PhotoImport> (*)(ImportRequest request);

}  // namespace quib
