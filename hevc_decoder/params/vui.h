#pragma once

#include "hevc_decoder/bitstream/bit_reader.h"
#include "hevc_decoder/params/vui_info.h"

namespace quib::hevc {

// Reads vui_parameters_present_flag and, when set, the whole of vui_parameters(), so
// that the reader ends where the SPS continues.
HevcResult<VuiInfo> parse_vui(BitReader& reader, unsigned sps_max_sub_layers_minus1);

}  // namespace quib::hevc
