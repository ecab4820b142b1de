#pragma once

#include "layer-core/artwork/artwork.h"
#include "layer-core/authored/extent.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/raster/raster.h"
#include "layer-core/record_encoding/record_change.h"

namespace quib {

inline constexpr char kWaitForCurrentEdit[] = "Wait for the current edit before transferring";
inline constexpr char kWrongRasterTileInterpretation[] = "Wrong raster tile interpretation";

// What the raster part of a source record is checked against: the root composition's
// depth and, for paint sources, the colour mode (coverage sources count as full colour).
struct RasterExpectation {
  Extent domain;
  bool coverage = false;
  SampleFormat depth = SampleFormat::U8;
  ColorMode color_mode = ColorMode::FullColor;
};

// The raster part of a paint or coverage source's "data": the captured raster's "tiles"
// (each waited for, checked and registered), its "material" and the "domain".
Result<PackageJson> encode_raster_source(const NewRaster& source, const RasterExpectation& expected,
                                         PackageInventory& inventory, const CancelFlag& cancel);

// The records of the four kinds that carry pixels or placed content; the root composition
// is live and the object present.
Result<PackageJson> encode_paint_source_record(const Composition& root, const ObjectChange<PaintSource>& change,
                                               PackageInventory& inventory, const CancelFlag& cancel);
Result<PackageJson> encode_coverage_source_record(const Composition& root, const ObjectChange<CoverageSource>& change,
                                                  PackageInventory& inventory, const CancelFlag& cancel);
Result<PackageJson> encode_image_object_record(const ObjectChange<ImageObject>& change, PackageInventory& inventory);

}  // namespace quib
