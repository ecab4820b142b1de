#pragma once

#include "layer-photo/photo/photo_importer.h"

namespace quib {

inline constexpr char kInvalidTiffChunkDimensions[] = "Invalid TIFF chunk dimensions";
inline constexpr char kTiffChunksDoNotCover[] = "TIFF chunks do not cover the image";
inline constexpr char kTiffBandOverBudget[] = "TIFF chunk band exceeds the codec memory budget";
inline constexpr char kTiffChunksShareStoredBytes[] = "TIFF chunks share more stored bytes than the image holds";

// Decodes the single page of an SDR TIFF or BigTIFF photo, with the Exif, XMP and IPTC its
// first directory carries, upright by its Orientation tag; takes the input over and closes it
// on every path.
Result<PhotoImport> import_tiff(ImportRequest request);

}  // namespace quib
