#pragma once

#include <string_view>

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

inline constexpr std::string_view kRangeExtensionRefused =
    "HEVC range extension tools are not supported";
inline constexpr std::string_view kScreenContentRefused =
    "HEVC screen content coding is not supported";

// The extension flags of an SPS or PPS that matter here. The multilayer and 3D flags and
// the four extension bits only announce data that is never read.
struct ExtensionFlags {
  bool range = false;
  bool scc = false;
};

// The extension present flag and, when set, the four extension flags and the four
// bits after them. A missing present flag ends the parameter set early.
HevcResult<ExtensionFlags> read_extension_flags(BitReader& reader);

// Refuses what this decoder cannot decode: any range extension tool and screen content
// coding. Multilayer and 3D extension data are left unread.
HevcStatus check_sps_extensions(BitReader& reader, const ExtensionFlags& flags);
HevcStatus check_pps_extensions(BitReader& reader, const ExtensionFlags& flags,
                                bool transform_skip_enabled_flag);

}  // namespace quib::hevc
