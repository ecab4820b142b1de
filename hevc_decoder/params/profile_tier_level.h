#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

// What the decoder keeps of profile_tier_level(): the general profile and level.
// Nothing checks these values.
struct ProfileTierLevel {
  std::uint8_t general_tier_flag = 0;
  std::uint8_t general_profile_space = 0;
  std::uint8_t general_profile_idc = 0;
  std::uint8_t general_level_idc = 0;

  friend bool operator==(const ProfileTierLevel&, const ProfileTierLevel&) = default;
};

// profile_tier_level( 1, max_sub_layers_minus1 ) with max_sub_layers_minus1 0 to 6.
HevcResult<ProfileTierLevel> parse_profile_tier_level(BitReader& reader,
                                                      unsigned max_sub_layers_minus1);

}  // namespace quib::hevc
