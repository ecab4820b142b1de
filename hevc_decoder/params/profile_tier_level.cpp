#include "hevc_decoder/params/profile_tier_level.h"

#include <array>

namespace quib::hevc {
namespace {

// Compatibility flags (32), progressive/interlaced/non-packed/frame-only (4) and the
// 43 constraint bits plus the inbld/reserved bit, read as two runs of 22.
constexpr unsigned kGeneralFlagBits = 32 + 4 + 22 + 22;
// A sub-layer profile: space, tier, idc, then the same flags as above.
constexpr unsigned kSubLayerProfileBits = 2 + 1 + 5 + kGeneralFlagBits;
constexpr unsigned kSubLayerLevelBits = 8;
// The syntax keeps eight sub-layer flag slots whatever the number of sub-layers.
constexpr unsigned kSubLayerFlagSlots = 8;

}  // namespace

HevcResult<ProfileTierLevel> parse_profile_tier_level(BitReader& reader,
                                                      unsigned max_sub_layers_minus1) {
  ProfileTierLevel ptl;
  ptl.general_profile_space = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(2)));
  ptl.general_tier_flag = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(1)));
  ptl.general_profile_idc = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(5)));
  HEVC_TRY(reader.skip_bits(kGeneralFlagBits));
  ptl.general_level_idc = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(8)));

  std::array<bool, kSubLayerFlagSlots> profile_present{};
  std::array<bool, kSubLayerFlagSlots> level_present{};
  for (unsigned i = 0; i < max_sub_layers_minus1; ++i) {
    profile_present[i] = HEVC_TRY(reader.read_flag());
    level_present[i] = HEVC_TRY(reader.read_flag());
  }
  if (max_sub_layers_minus1 > 0) HEVC_TRY(reader.skip_bits(2 * (kSubLayerFlagSlots - max_sub_layers_minus1)));
  for (unsigned i = 0; i < max_sub_layers_minus1; ++i) {
    if (profile_present[i]) HEVC_TRY(reader.skip_bits(kSubLayerProfileBits));
    if (level_present[i]) HEVC_TRY(reader.skip_bits(kSubLayerLevelBits));
  }
  return ptl;
}

}  // namespace quib::hevc
