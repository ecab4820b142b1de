/*
 * Bounds how many target tiles a projective matrix can reach for one region, as the product of two
 * per-axis tile counts. squeeze_measure widens the region by margin + 1, samples the matrix's
 * weight w and its inverse's stretch terms on a 16 × 16 cell grid over the widened box, then
 * axis_tiles turns each axis's stretch sum, a float rounding allowance and the margin into a tile
 * count capped by the tiles the region itself spans.
 */
#include "layer-core/projective/squeeze_measure.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quib {
namespace {

constexpr int kGridCells = 16;

struct WideBox {
  double x0;
  double y0;
  double x1;
  double y1;
};

// The largest of 0 and the matrix's w = m6·x + m7·y + m8 at the box's four corners.
double largest_weight(const WideMatrix& m, const WideBox& box) {
  // Starting at 0 makes a box where w is negative at every corner report 0, and fmax skips a NaN
  // weight.
  double largest = 0;
  for (double x : {box.x0, box.x1})
    for (double y : {box.y0, box.y1}) largest = std::fmax(largest, m[6] * x + m[7] * y + m[8]);
  return largest;
}

// The four stretch terms qa, qb, qc, qd, each the largest over the grid cells (NaN skipped).
std::array<double, 4> largest_stretches(const WideMatrix& m, const WideMatrix& n, const WideBox& box) {
  const double cell_width = (box.x1 - box.x0) / kGridCells;
  const double cell_height = (box.y1 - box.y0) / kGridCells;
  std::array<double, 4> largest = {0, 0, 0, 0};
  for (int cell = 0; cell < kGridCells * kGridCells; ++cell) {
    const int column = cell % kGridCells;
    const int row = cell / kGridCells;
    const WideBox edges{box.x0 + column * cell_width, box.y0 + row * cell_height,
                        box.x0 + (column + 1) * cell_width, box.y0 + (row + 1) * cell_height};
    const double w = largest_weight(m, edges);
    // |n0 − n6·x| is convex in x, so its largest value over a cell's x range is at one of the two
    // edges; the same holds for each of the four terms.
    const std::array<double, 4> stretches = {
        w * std::fmax(std::fabs(n[0] - n[6] * edges.x0), std::fabs(n[0] - n[6] * edges.x1)),
        w * std::fmax(std::fabs(n[1] - n[7] * edges.x0), std::fabs(n[1] - n[7] * edges.x1)),
        w * std::fmax(std::fabs(n[3] - n[6] * edges.y0), std::fabs(n[3] - n[6] * edges.y1)),
        w * std::fmax(std::fabs(n[4] - n[7] * edges.y0), std::fabs(n[4] - n[7] * edges.y1))};
    for (std::size_t i = 0; i < 4; ++i) largest[i] = std::fmax(largest[i], stretches[i]);
  }
  return largest;
}

// The tiles one axis (0: x, 1: y) needs, capped by the tiles the unwidened region spans.
double axis_tiles(int axis, const WideMatrix& n, const WideBox& region, const WideBox& widened,
                  const WideBox& target, double stretch_sum, double weight, std::uint32_t margin,
                  double tile_size) {
  // v holds the largest target coordinate magnitudes plus 1, and 1 for the homogeneous term, so s1
  // and s2 bound the inverse's selected row and bottom row applied to any target point.
  const std::array<double, 3> v = {std::fmax(std::fabs(target.x0), std::fabs(target.x1)) + 1,
                                   std::fmax(std::fabs(target.y0), std::fabs(target.y1)) + 1, 1};
  double s1 = 0;
  double s2 = 0;
  for (int j = 0; j < 3; ++j) {
    s1 += std::fabs(n[3 * axis + j]) * v[j];
    s2 += std::fabs(n[6 + j]) * v[j];
  }
  const double lower = axis == 0 ? widened.x0 : widened.y0;
  const double upper = axis == 0 ? widened.x1 : widened.y1;
  const double q = std::fmax(std::fabs(lower), std::fabs(upper));
  // 2^-23 is the float spacing at 1, so error is four such steps of the scaled row magnitudes,
  // weighted by the largest w.
  const double error = (q * s2 + s1) * 0x1p-23 * 4 * weight;
  const double need = 2.0 * margin + 2 * error + stretch_sum + 2;
  const double span = std::ceil((axis == 0 ? region.x1 : region.y1) / tile_size) -
                      std::floor((axis == 0 ? region.x0 : region.y0) / tile_size);
  // Example: margin 4, error 0, stretch sum 1 and tile 256 give need 11 and 1 + 1 = 2 tiles; a
  // region from x 0 to 100 spans ceil(100/256) − floor(0/256) = 1 tile, so the axis gets 1.
  return std::fmin(std::ceil(need / tile_size) + 1, std::fmax(span, 1));
}

WideBox widened_box(const AxisBox& box) { return {box.x0, box.y0, box.x1, box.y1}; }

bool finite_box(const WideBox& box) {
  return std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1);
}

}  // namespace

std::optional<double> squeeze_measure(const ProjectiveMatrix& matrix, const AxisBox& region,
                                      const AxisBox& target, std::uint32_t margin, double tile_size) {
  std::optional<WideMatrix> inverse = exact_inverse(matrix);
  if (!inverse || is_inverted(region) || is_inverted(target)) return std::nullopt;
  const WideBox inner = widened_box(region);
  const WideBox outer = widened_box(target);
  // Added in doubles, so the largest margin does not wrap around in 32 bits.
  const double p = margin + 1.0;
  const WideBox widened{inner.x0 - p, inner.y0 - p, inner.x1 + p, inner.y1 + p};
  if (!finite_box(widened) || !finite_box(outer)) return std::nullopt;
  WideMatrix m;
  for (std::size_t i = 0; i < 9; ++i) m[i] = matrix.m[i];
  const std::array<double, 4> stretch = largest_stretches(m, *inverse, widened);
  const double weight = largest_weight(m, widened);
  const double tiles_x = axis_tiles(0, *inverse, inner, widened, outer, stretch[0] + stretch[1], weight,
                                    margin, tile_size);
  const double tiles_y = axis_tiles(1, *inverse, inner, widened, outer, stretch[2] + stretch[3], weight,
                                    margin, tile_size);
  const double measure = tiles_x * tiles_y;
  if (!std::isfinite(measure)) return std::nullopt;
  return measure;
}

}  // namespace quib
