#pragma once

#include <cstdint>
#include <variant>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_array.h"
#include "layer-core/effect_json/shared_text.h"

namespace quib {

// A fixed footprint.
struct NeighborhoodSampling {
  std::uint32_t radius = 0;
};

// A footprint of a parameter's value times `scale`, plus `padding`.
struct ParameterSampling {
  SharedText key;
  float scale = 0;
  std::uint32_t padding = 0;
};

struct EffectSamplingParameter {
  SharedText key;
  float scale = 0;
};

// A footprint of the sum of several parameters' values times their scales, plus `padding`.
struct SumSampling {
  SharedArray<EffectSamplingParameter> parameters;
  std::uint32_t padding = 0;
};

// Unbounded: the pass may read anywhere in the document.
struct DocumentSampling {};

// How far from an output position a pass may read its input.
using EffectSampling =
    std::variant<NeighborhoodSampling, ParameterSampling, SumSampling, DocumentSampling>;

// One image pass: the WGSL function it runs and its footprint.
struct EffectPass {
  SharedText entry;
  EffectSampling sampling;
};

JsonResult<EffectPass> read_effect_pass(EffectJsonReader& reader);
JsonResult<EffectSampling> read_effect_sampling(EffectJsonReader& reader);

void serialize_effect_pass(JsonSink& sink, const EffectPass& pass);
void serialize_effect_sampling(JsonSink& sink, const EffectSampling& sampling);
void serialize_effect_sampling_parameter(JsonSink& sink, const EffectSamplingParameter& term);

}  // namespace quib
