#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/byte_reader.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidHeifHevcNalHeader[] = "Invalid HEIF HEVC NAL header";
inline constexpr char kMultiLayerHevcUnsupported[] = "Multi-layer HEVC is not supported";
inline constexpr char kStartCodeInsideHevcNal[] = "Unescaped HEVC start code inside a length-prefixed NAL";

// The next unit of an item payload: a big-endian length of `length_size` bytes (1, 2 or 4)
// and that many bytes, borrowed from the payload. The reader moves past the unit.
Result<std::span<const std::uint8_t>> next_length_prefixed_nal(ByteReader& payload, std::uint8_t length_size);

// Refuses a unit that cannot stand in an Annex-B stream as it is: a short or invalid NAL unit
// header, a layer other than 0, or a start code inside the unit.
Status check_hevc_nal_unit(std::span<const std::uint8_t> unit);

}  // namespace quib
