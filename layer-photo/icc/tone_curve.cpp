/*
 * Builds the reader's parametric tone curves and turns them into engine curves. A one-parameter
 * curve becomes the engine's gamma type and a five-parameter curve its segmented type. Forward and
 * inverse evaluators duplicate or reverse a profile's curve so that each evaluator owns its own
 * engine curve. An EngineCall is opened before each engine call so that a null result is reported
 * with the engine's text.
 */
#include "layer-photo/icc/tone_curve.h"

#include <algorithm>
#include <array>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// The engine's numbers for the two parametric forms: Y = X^g, and the ICC type-3 function.
constexpr int kEngineGammaType = 1;
constexpr int kEngineLinearSegmentType = 4;
constexpr char kInvalidCurve[] = "Invalid TRC curve";

Result<CurveEvaluator> evaluator_or_failure(cmsToneCurve* curve, const EngineCall& call) {
  if (curve == nullptr) return fail(call.failure_text(kInvalidCurve));
  return CurveEvaluator(EngineCurve(curve));
}

}  // namespace

ToneCurve gamma_curve(float gamma) { return {{gamma}}; }

ToneCurve parametric_curve(float g, float a, float b, float c, float d) {
  return {{g, a, b, c, d}};
}

ToneCurve linear_curve() { return gamma_curve(1.0f); }

ToneCurve working_space_curve(WorkingSpace space) {
  switch (space) {
    case WorkingSpace::Srgb:
    case WorkingSpace::DisplayP3:
      // The two pieces meet at the threshold: at X = 0.04045, (0.09545 / 1.055)^2.4 and 0.04045 /
      // 12.92 both come to about 0.003131.
      return parametric_curve(2.4f, 1.0f / 1.055f, 0.055f / 1.055f, 1.0f / 12.92f, 0.04045f);
    case WorkingSpace::AdobeRgb:
      // A pure power of 563 / 256, which is exactly 2.19921875.
      return gamma_curve(563.0f / 256.0f);
    case WorkingSpace::ProPhoto:
      // The pieces meet at X = 1/32, where (1/32)^1.8 and (1/32) / 16 both equal 2^-9.
      return parametric_curve(1.8f, 1.0f, 0.0f, 1.0f / 16.0f, 1.0f / 32.0f);
  }
  // Any space not handled above decodes as linear.
  return linear_curve();
}

Result<EngineCurve> engine_curve(const ToneCurve& curve) {
  const std::size_t count = curve.parameters.size();
  require_invariant(count == 1 || count == 5, "A tone curve has one or five parameters");
  // Zero-filled, so the one-parameter case passes g followed by zeros that the gamma type does not
  // read.
  std::array<double, 5> parameters{};
  std::copy(curve.parameters.begin(), curve.parameters.end(), parameters.begin());
  EngineCall call;
  cmsToneCurve* built = cmsBuildParametricToneCurve(
      nullptr, count == 1 ? kEngineGammaType : kEngineLinearSegmentType, parameters.data());
  if (built == nullptr) return fail(call.failure_text(kInvalidCurve));
  return EngineCurve(built);
}

Result<CurveEvaluator> icc_curve_forward(const cmsToneCurve& curve) {
  EngineCall call;
  // The duplicate leaves the profile's own curve with the profile while the evaluator owns its
  // copy.
  return evaluator_or_failure(cmsDupToneCurve(&curve), call);
}

Result<CurveEvaluator> icc_curve_inverse(const cmsToneCurve& curve) {
  EngineCall call;
  // The engine may fail to invert a curve; its null result becomes kInvalidCurve.
  return evaluator_or_failure(cmsReverseToneCurve(&curve), call);
}

}  // namespace quib
