#pragma once

#include "layer-photo/photo/photo_importer.h"

namespace quib {

inline constexpr char kHeifSequencesUnsupported[] =
    "HEIF image sequences are not yet supported by this decoder";
inline constexpr char kAvifOverCodecBudget[] = "AVIF exceeds the codec budget";
inline constexpr char kAvifPixelsDisagreeWithProfile[] = "AVIF pixels disagree with the embedded profile";

// Imports the primary image of a HEIF or AVIF file.
Result<PhotoImport> import_heif(ImportRequest request);

}  // namespace quib
