/*
 * Validates a mesh warp's knot vectors, control point count, placement and point coordinates,
 * returning false at the first failed test.
 */
#include "layer-core/projective/mesh_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quib {
namespace {

constexpr std::size_t kMinKnots = 2;
constexpr std::size_t kMaxKnots = 33;

bool check_knots(const std::vector<float>& knots) {
  if (knots.size() < kMinKnots || knots.size() > kMaxKnots) return false;
  if (knots.front() != 0 || knots.back() != 1) return false;
  // The last knot is already known to be 1; a NaN next knot also fails the step test, since every
  // comparison with NaN is false.
  for (std::size_t i = 0; i + 1 < knots.size(); ++i)
    if (!std::isfinite(knots[i]) || !(double{knots[i + 1]} - double{knots[i]} >= kMeshKnotStep)) return false;
  return true;
}

// Control points along one axis of a grid with this many knots.
std::uint64_t grid_side(std::size_t knots) { return (knots - 1) * 3 + 1; }

}  // namespace

bool check_mesh_warp(const MeshWarp& mesh) {
  if (!check_knots(mesh.u_knots) || !check_knots(mesh.v_knots)) return false;
  // Example: 2 knots on each axis give 4 × 4 = 16 control points; 33 knots give 97 per side.
  if (mesh.control_points.size() != grid_side(mesh.u_knots.size()) * grid_side(mesh.v_knots.size()))
    return false;
  if (!invert_affine(mesh.affine)) return false;
  return std::all_of(mesh.control_points.begin(), mesh.control_points.end(),
                     [](const MeshPoint& point) { return std::isfinite(point.x) && std::isfinite(point.y); });
}

}  // namespace quib
