#pragma once

#include <cstdint>
#include <vector>

#include "layer-photo/icc/icc_profile.h"
#include "layer-core/base/result.h"

namespace quib {

// The ICC bytes of a profile, with the header date 2026-01-01 00:00:00, the profile's
// white point as header illuminant and a zero profile ID, so that the same profile always
// gives the same bytes.
Result<std::vector<std::uint8_t>> encode_icc_profile(const IccProfile& profile);

}  // namespace quib
