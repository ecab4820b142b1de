#pragma once

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

// Reads past hrd_parameters( commonInfPresentFlag, maxNumSubLayersMinus1 ); the
// decoder keeps none of it.
HevcStatus skip_hrd_parameters(BitReader& reader, bool common_info_present,
                               unsigned max_sub_layers_minus1);

}  // namespace quib::hevc
