#pragma once

#include <array>
#include <cstdint>

#include "layer-core/effect_json/json_sink.h"

namespace quib {

// The kind word of a gradient geometry; other words can occur in unchecked records.
enum class GradientGeometryKind : std::uint32_t { Straight = 0, Parallel = 1, Radial = 2 };

using GradientPoint = std::array<float, 2>;

// Where a gradient paint operation lies: a straight or parallel gradient from `first` (its
// start) to `second` (its end), or a radial one around `first`; a radial geometry keeps its
// second point although its JSON form leaves it out.
struct GradientGeometry {
  GradientGeometryKind kind = GradientGeometryKind::Straight;
  GradientPoint first{};
  GradientPoint second{};
};

// The placement of a gradient paint operation as the document model holds it.
struct GradientPlacement {
  std::uint32_t selector = 0;
  GradientGeometry geometry;
  float scale = 0;
  // Two colours: three components and alpha each.
  std::array<std::array<float, 4>, 2> colors{};
};

// Finite points whose squared distance is finite, a scale of 0.1 to 4096, finite colours
// with alpha in [0, 1], a known kind; a straight geometry with selector 0 and its points at
// least 0.001 apart, a parallel or radial one at least 0.001 apart on both axes.
bool check_gradient_geometry(const GradientPlacement& placement);

// {"kind":"straight","start":{"x":..,"y":..},"end":{..}} (likewise "parallel"), or
// {"kind":"radial","center":{..}}. The geometry's kind must be known.
void serialize_gradient_geometry(JsonSink& sink, const GradientGeometry& geometry);

}  // namespace quib
