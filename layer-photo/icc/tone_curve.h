#pragma once

#include <lcms2.h>

#include <memory>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"

namespace quib {

// A parametric tone curve the reader builds into profiles. One parameter g is Y = X^g;
// five parameters (g, a, b, c, d) are Y = (aX + b)^g for X >= d and Y = cX for X < d.
struct ToneCurve {
  std::vector<float> parameters;
};

ToneCurve gamma_curve(float gamma);
ToneCurve parametric_curve(float g, float a, float b, float c, float d);
// The one-parameter curve with g = 1.0.
ToneCurve linear_curve();
// The encoded-to-linear curve of a working space.
ToneCurve working_space_curve(WorkingSpace space);

struct EngineCurveRelease {
  void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using EngineCurve = std::unique_ptr<cmsToneCurve, EngineCurveRelease>;

// The engine's form of a curve, to be stored in a profile or evaluated.
Result<EngineCurve> engine_curve(const ToneCurve& curve);

// Maps a 32-bit float through a curve of the engine (a profile's curve, or its inverse).
class CurveEvaluator {
 public:
  explicit CurveEvaluator(EngineCurve curve) : curve_(std::move(curve)) {}
  float operator()(float value) const { return cmsEvalToneCurveFloat(curve_.get(), value); }

 private:
  EngineCurve curve_;
};

// Evaluators of a curve (encoded to linear) and of its inverse (linear to encoded).
Result<CurveEvaluator> icc_curve_forward(const cmsToneCurve& curve);
Result<CurveEvaluator> icc_curve_inverse(const cmsToneCurve& curve);

}  // namespace quib
