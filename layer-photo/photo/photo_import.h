#pragma once

#include "layer-core/artwork/photo_metadata.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

// What an importer hands the driver.
struct PhotoImport {
  PhotoMetadata photo_metadata;
  DecodedSource decoded_source;
  // Status bit 0: a GIF with two or more frames, an animated WebP, an AVIF sequence.
  bool more_frames = false;
  // Status bit 1: a HEIF or AVIF still file with two or more top-level images.
  bool more_images = false;
};

}  // namespace quib
