/*
 * Checks and serializes the placement of gradient paint operations. check_gradient_geometry tests,
 * in turn, finite points, a finite squared distance, the scale range, both colours and the
 * per-kind distance rule, returning false at the first failure. serialize_gradient_geometry writes
 * only the points each kind's JSON form uses.
 */
#include "layer-core/effect_parts/gradient_geometry.h"

#include <algorithm>
#include <cmath>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr float kMinimumDistance = 0.001f;
constexpr float kScaleMin = 0.1f;
constexpr float kScaleMax = 4096.0f;

bool finite_points(const GradientGeometry& geometry) {
  return std::isfinite(geometry.first[0]) && std::isfinite(geometry.first[1]) &&
         std::isfinite(geometry.second[0]) && std::isfinite(geometry.second[1]);
}

bool check_color(const std::array<float, 4>& color) {
  return std::isfinite(color[0]) && std::isfinite(color[1]) && std::isfinite(color[2]) &&
         color[3] >= 0 && color[3] <= 1;
}

void write_point(JsonSink& sink, const GradientPoint& point) {
  JsonObjectWriter object(sink);
  write_json_number(object.key("x"), point[0]);
  write_json_number(object.key("y"), point[1]);
}

}  // namespace

bool check_gradient_geometry(const GradientPlacement& placement) {
  const GradientGeometry& geometry = placement.geometry;
  if (!finite_points(geometry)) return false;
  float dx = geometry.second[0] - geometry.first[0];
  float dy = geometry.second[1] - geometry.first[1];
  // A finite dx and dy can still overflow when squared: dx = 1e20 gives 1e40, beyond float range,
  // so the sum is checked as well.
  float squared = dx * dx;
  squared += dy * dy;
  if (!std::isfinite(squared)) return false;
  // Written as a negated range test so that a NaN scale fails.
  if (!(placement.scale >= kScaleMin && placement.scale <= kScaleMax)) return false;
  if (!std::ranges::all_of(placement.colors, check_color)) return false;
  switch (geometry.kind) {
    case GradientGeometryKind::Straight:
      // With dx = 0.002 and dy = 0, a straight geometry passes, since its length of 0.002 is over
      // 0.001. A parallel or radial one fails because dy is below 0.001.
      return placement.selector == 0 && std::hypot(std::fabs(dx), std::fabs(dy)) >= kMinimumDistance;
    case GradientGeometryKind::Parallel:
    case GradientGeometryKind::Radial:
      return std::fabs(dx) >= kMinimumDistance && std::fabs(dy) >= kMinimumDistance;
  }
  // Reached only for a kind word outside the three known ones.
  return false;
}

void serialize_gradient_geometry(JsonSink& sink, const GradientGeometry& geometry) {
  JsonObjectWriter object(sink);
  switch (geometry.kind) {
    case GradientGeometryKind::Straight:
    case GradientGeometryKind::Parallel:
      write_json_text(object.key("kind"),
                      geometry.kind == GradientGeometryKind::Straight ? "straight" : "parallel");
      write_point(object.key("start"), geometry.first);
      write_point(object.key("end"), geometry.second);
      return;
    case GradientGeometryKind::Radial:
      write_json_text(object.key("kind"), "radial");
      write_point(object.key("center"), geometry.first);
      return;
  }
  invariant_failed("a gradient geometry of unknown kind was measured");
}

}  // namespace quib
