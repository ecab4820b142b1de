#pragma once

// The JPEG importer in the entry shape the fuzz targets call.

#include "layer-color/photo/jpeg/jpeg_io.h"

namespace quib::fuzz {

inline Result<PhotoImport> import_jpeg_photo(BufferedReader input, const PhotoDecoderArguments& arguments,
                                             const CancelFlag& cancel) {
  return import_jpeg({.input = std::move(input),
                      .arguments = arguments,
                      .limits = import_limits_from_arguments(arguments),
                      .cancel = cancel});
}

}  // namespace quib::fuzz
