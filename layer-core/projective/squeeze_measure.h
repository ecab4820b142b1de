#pragma once

#include <cstdint>
#include <optional>

#include "layer-core/projective/axis_box.h"
#include "layer-core/projective/projective_matrix.h"

namespace quib {

inline constexpr double kSqueezeTileSize = 256;

// A bound on how many target tiles (per axis, multiplied) one step of pixels mapped by the
// matrix can reach inside `region` of a `target`, for a filter reaching `margin` pixels:
// the matrix's inverse is sampled on a 16 × 16 grid over the region widened by margin + 1,
// and each axis is capped by the tiles the region spans. Nothing when the matrix is
// singular, a box is inverted or not finite, or the product is not finite.
std::optional<double> squeeze_measure(const ProjectiveMatrix& matrix, const AxisBox& region,
                                      const AxisBox& target, std::uint32_t margin,
                                      double tile_size = kSqueezeTileSize);

}  // namespace quib
