#pragma once

// Importers of the shared shape as fuzz entries: the request made as the driver makes it,
// limits derived from the arguments.

#include "layer-color/photo/bmp/bmp_io.h"
#include "layer-color/photo/exr/exr_io.h"
#include "layer-color/photo/import_limits.h"

namespace quib::fuzz {

template <PhotoImporter Importer>
Result<PhotoImport> import_with(BufferedReader input, const PhotoDecoderArguments& arguments,
                                const CancelFlag& cancel) {
  return Importer({.input = std::move(input),
                   .arguments = arguments,
                   .limits = import_limits_from_arguments(arguments),
                   .cancel = cancel});
}

}  // namespace quib::fuzz
