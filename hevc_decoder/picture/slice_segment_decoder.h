#pragma once

#include <cstdint>
#include <optional>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/cancel_predicate.h"
#include "hevc_decoder/picture/decoder_state.h"
#include "hevc_decoder/state/pixel_data.h"

namespace quib::hevc {

// Decodes one accepted slice segment: activates the parameter sets and their tile and
// scan tables, parses the header, starts or continues the picture, decodes the segment's
// coding tree units and, after the picture's last one, crops the picture, keeps it in the
// decoded picture buffer and returns it, deblocked and with its sample adaptive offsets.
HevcResult<std::optional<OutputPicture>> decode_slice_segment(DecoderState& decoder, const NalUnit& nal,
                                                              NalUnitType unit_type, std::uint8_t nal_unit_type,
                                                              CancelPredicate cancel);

}  // namespace quib::hevc
