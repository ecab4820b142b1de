#pragma once

#include <cstdint>
#include <optional>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/cancel_predicate.h"
#include "hevc_decoder/picture/hevc_decoder.h"
#include "hevc_decoder/picture/pixel_data.h"

namespace quib::hevc {

inline constexpr std::string_view kSliceDataNotAvailable = "HEVC slice data decoding not supported: not available yet";

// Decodes one accepted slice segment. Today it activates the parameter sets, derives
// the tile and scan tables, parses the header and applies the still-picture rule; slice
// data decoding is not available yet and ends every segment that gets that far.
HevcResult<std::optional<OutputPicture>> decode_slice_segment(HevcDecoder& decoder, const NalUnit& nal,
                                                              NalUnitType unit_type, std::uint8_t nal_unit_type,
                                                              CancelPredicate cancel);

}  // namespace quib::hevc
