/*
 * Reads one length-prefixed unit from an item payload and checks that it can be copied behind a
 * start code unchanged.
 */
#include "layer-photo/photo/heif/hevc/hevc_item_units.h"

#include <cstring>

#include "layer-photo/photo/heif/hevc/hvcc_config.h"

namespace quib {

Result<std::span<const std::uint8_t>> next_length_prefixed_nal(ByteReader& payload, std::uint8_t length_size) {
  std::uint32_t length = 0;
  switch (length_size) {
    case 1:
      length = TRY(payload.u8());
      break;
    case 2:
      length = TRY(payload.u16_be());
      break;
    case 4:
      length = TRY(payload.u32_be());
      break;
    default:
      // Three-byte lengths, which parse_hvcc also refuses, end up here along with any other size.
      return fail(kUnsupportedHevcNalLengthSize);
  }
  return payload.take(length);
}

Status check_hevc_nal_unit(std::span<const std::uint8_t> unit) {
  if (unit.size() < 2 || (unit[0] & 0x80) != 0 || (unit[1] & 7) == 0) return fail(kInvalidHeifHevcNalHeader);
  // nuh_layer_id is six bits: the low bit of byte 0 and the top five of byte 1, so bytes 0x40 0x01
  // give layer 0.
  const unsigned layer = ((unit[0] & 1u) << 5) | (unit[1] >> 3);
  if (layer != 0) return fail(kMultiLayerHevcUnsupported);
  // A start code's 01 lies at byte 4 or later; memchr finds the candidates quickly.
  const std::uint8_t* const end = unit.data() + unit.size();
  for (const std::uint8_t* one = unit.data() + 4; one < end; ++one) {
    one = static_cast<const std::uint8_t*>(std::memchr(one, 1, static_cast<std::size_t>(end - one)));
    if (one == nullptr) break;
    // Starting at offset 4 keeps one[-2] inside the unit; a 01 at offset 2 or 3 would need byte 1
    // to be zero, which the header check has already refused.
    if (one[-1] == 0 && one[-2] == 0) return fail(kStartCodeInsideHevcNal);
  }
  return {};
}

}  // namespace quib
