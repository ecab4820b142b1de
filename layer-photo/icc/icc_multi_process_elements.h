#pragma once

#include <cstdint>

#include "layer-photo/icc/icc_tag_fields.h"
#include "layer-core/base/result.h"

namespace quib {

// What the colour engine may build from one float pipeline ('mpet' tag), counting each entry
// of its position table, and each channel of a curve set, as often as it occurs: the engine
// reads the element an entry names once for each entry. Pipelines hold a handful of
// elements; the engine appends each by walking those before it.
inline constexpr std::uint64_t kPipelineElementLimit = 256;
// Four curve sets of the widest pipeline the engine takes (15 channels), and more: the engine
// evaluates every curve at 4096 points when it reads it.
inline constexpr std::uint64_t kPipelineCurveLimit = 64;
// Each of those evaluations looks through the curve's segments.
inline constexpr std::uint64_t kPipelineCurveSegmentLimit = 256;
// Each of those curves sampled as finely as the engine samples it.
inline constexpr std::uint64_t kPipelineSampledPointLimit = kPipelineCurveLimit * 4096;

// Checks a float pipeline tag before the engine reads it. The engine reads everything an
// entry names from wherever it lies in the profile, allocates a table before its data,
// samples every curve of a curve set at 4096 points through all its segments and appends
// each element by walking those before it; so every structure it would read must lie inside
// the tag, with all its data, and within the limits above and the engine's lookup-table
// (grid points times outputs, summed over the entries) and tone-curve (sampled points of one
// curve) limits. The walk stops where the engine stops reading: at an element or segment it
// does not know, or at channel counts it refuses, leaving that refusal to the engine.
// A refusal is the engine's description: "Curve Lut is too large" for curves, "Invalid ICC
// profile" otherwise.
Status check_multi_process_elements(IccBytes tag);

}  // namespace quib
