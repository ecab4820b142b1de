#pragma once

#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/json/package_json.h"

namespace quib {

// The "data" of a stored raster tile resource: four texts, written in the key order
// "alpha", "channels", "depth", "transfer".
struct RasterTileData {
  std::string_view alpha;
  std::string_view channels;
  std::string_view depth;
  std::string_view transfer;

  bool operator==(const RasterTileData&) const = default;
};

Result<RasterTileData> encode_tile_descriptor(const PixelDescriptor& descriptor);

// The four texts of encode_tile_descriptor as the resource's "data" object.
Result<PackageJson> tile_descriptor_data(const PixelDescriptor& descriptor);

}  // namespace quib
