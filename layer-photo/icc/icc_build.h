#pragma once

#include <string_view>

#include "layer-photo/icc/icc_profile.h"
#include "layer-photo/icc/tone_curve.h"
#include "layer-core/base/result.h"
#include "layer-core/color/colorimetry.h"
#include "layer-core/color/working_space.h"

namespace quib {

inline constexpr char kInvalidIccChromaticities[] = "Invalid ICC chromaticities";

// The engine's D50 white, the connection-space white of every built profile.
inline constexpr Chromaticity kIccD50White = {0.3456530489086881, 0.35859615970831904};

// An RGB profile (or, with `gray`, a gray profile) from a white, three primaries and one
// tone curve, its colorants adapted to D50 with Bradford. Described "Custom RGB/gray profile".
Result<IccProfile> build_rgb_profile(Chromaticity white, const Primaries& primaries,
                                     const ToneCurve& curve, bool gray);

// Replaces the description by one "en"/"US" text. Every built profile carries the creation
// date 2026-01-01 00:00:00, which encoding writes into its header.
Status set_profile_description(IccProfile& profile, std::string_view text);

// "sRGB", "Display P3", "Adobe RGB (1998)", "ProPhoto RGB".
std::string_view working_space_description(WorkingSpace space);

// A working space's chromaticities and curve, with its description.
Result<IccProfile> named_working_space_profile(WorkingSpace space);
// A working space's chromaticities with the linear curve on all three channels.
Result<IccProfile> linear_working_space_profile(WorkingSpace space);

}  // namespace quib
