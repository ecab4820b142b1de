#pragma once

#include <string>
#include <string_view>

#include "layer-core/artwork/layer_structure.h"
#include "layer-core/artwork/output.h"
#include "layer-core/artwork/paint_source.h"
#include "layer-core/authored/extent.h"
#include "layer-core/base/result.h"
#include "layer-core/color/rgb_color.h"
#include "layer-core/color/sample_format.h"
#include "layer-core/color/working_space.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

// A name the package writes as a JSON text (a kind, a mode, a plane).
inline PackageJson json_name(std::string_view text) { return PackageJson::text(std::string(text)); }

// [width, height]; both must be nonzero.
Result<PackageJson> encode_pixel_size(Extent size);
// {"size": [width, height]}.
Result<PackageJson> encode_domain(Extent size);

// [x, y]; both must be finite.
Result<PackageJson> encode_point(float x, float y);

// [[x, y], ...] in order; stops at the first point that is not finite.
template <typename Points>
Result<PackageJson> encode_point_list(const Points& points) {
  PackageJson::Array list;
  for (const auto& point : points)
    list.push_back(TRY(encode_point(point.x, point.y)));
  return PackageJson::array(std::move(list));
}

// {"rgba" or "linear_rgba": [c0, c1, c2, alpha], "space": name}; no "space" for sRGB.
Result<PackageJson> encode_color_value(const RgbColor& color);
// {"space": name, "depth": name}, each left out at its default (sRGB, 8-bit).
PackageJson encode_color_settings(WorkingSpace space, SampleFormat depth);

PackageJson blend_mode_name(BlendMode mode);
PackageJson color_mode_name(ColorMode mode);

// The settings whose bits differ from their defaults' bits, under their own names.
Result<PackageJson> encode_sdr_rendition(const SdrRendition& rendition);

// {"density": [[x numerator, x denominator], [y numerator, y denominator]], "unit": name}.
// Only for a real unit: a photo without a resolution leaves "resolution" out.
Result<PackageJson> encode_resolution(const ImageResolution& resolution);

// The soft-proof settings, each left out at its default; an embedded target profile is
// registered as a "quib.icc/1" resource.
Result<PackageJson> encode_proof_settings(PackageInventory& inventory, const ProofSettings& proof);

// [{"coordinate": [column, row], "resource": reference}, ...] by rows top to bottom, each row
// left to right, registering every tile.
Result<PackageJson> encode_tile_list(PackageInventory& inventory, const TileMap& tiles);

}  // namespace quib
