#pragma once

#include "layer-core/artwork/pending_edits.h"
#include "layer-core/authored/extent.h"
#include "layer-core/raster/raster.h"

namespace quib {

inline constexpr char kInvalidDefaultCoverage[] = "Invalid default coverage";

// The coverage pixels of a mask, or of a paint operation's own coverage.
struct CoverageSource {
  NewRaster tiles;
  Extent domain;
  PendingEdits pending_edits;
  // The coverage outside the stored tiles, from 0 to 1.
  float default_coverage = 1;
};

}  // namespace quib
