#pragma once

#include "layer-photo/icc/icc_profile.h"
#include "layer-photo/icc/icc_tag_fields.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// The engine's limits on the profiles it reads.
inline constexpr std::uint64_t kIccEngineProfileSizeLimit = 16'777'216;
inline constexpr std::uint64_t kIccEngineLookupTableLimit = 10'000'000;
inline constexpr std::uint64_t kIccEngineCurveEntryLimit = 40'000;
// What the engine's tables may have: fewer channels than this (some kinds of table one
// fewer still), grids of at most 15 inputs, given as 16 sides.
inline constexpr std::uint64_t kIccEngineChannelLimit = 16;
inline constexpr std::uint64_t kIccEngineGridInputLimit = 15;
inline constexpr std::size_t kIccGridSides = 16;


// Reads whole profile bytes whose header and tag table have been checked, within the
// engine's limits: the buffer must be smaller than the profile size limit, no lookup table
// may hold more grid entries than its limit and no sampled curve more entries than its limit.
// A refusal is "ICC color transform failed: " followed by the engine's description.
Result<IccProfile> icc_parse_profile(const SharedBytes& bytes);

}  // namespace quib
