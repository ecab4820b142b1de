#pragma once

// The JPEG importer in the entry shape the fuzz targets call.

#include "layer-color/photo/jpeg/jpeg_io.h"

namespace quib::fuzz {

inline Result<PhotoImport> import_jpeg_photo(BufferedReader input, const PhotoDecoderArguments& arguments,
                                             const CancelFlag& cancel) {
  auto [source, metadata] = TRY(import_jpeg(std::move(input), arguments, cancel));
  return PhotoImport{.photo_metadata = std::move(metadata), .decoded_source = std::move(source)};
}

}  // namespace quib::fuzz
