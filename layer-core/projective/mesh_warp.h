#pragma once

#include <vector>

#include "layer-core/projective/affine.h"

namespace quib {

struct MeshPoint {
  float x = 0;
  float y = 0;

  bool operator==(const MeshPoint&) const = default;
};

// A grid of bicubic patches: knots along u and v, ((u − 1) × 3 + 1) × ((v − 1) × 3 + 1)
// control points, and the affine that places the grid.
struct MeshWarp {
  std::vector<float> u_knots;
  std::vector<float> v_knots;
  std::vector<MeshPoint> control_points;
  Affine affine;

  bool operator==(const MeshWarp&) const = default;
};

// The smallest step between two knots: 2^-16.
inline constexpr double kMeshKnotStep = 0x1p-16;

// 2 to 33 finite knots per axis running from exactly 0 to exactly 1 in steps of at least
// 2^-16, the control point count of the grid, an invertible affine and finite control points.
bool check_mesh_warp(const MeshWarp& mesh);

}  // namespace quib
