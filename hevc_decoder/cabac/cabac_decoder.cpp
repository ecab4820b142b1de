/*
 * Starts or restarts the arithmetic decoder at a byte offset, once two bytes are known to be
 * there; a restart keeps the data pointer and length it already has.
 */
#include "hevc_decoder/cabac/cabac_decoder.h"

namespace quib::hevc {
namespace {

bool two_bytes_at(const CabacDecoder& decoder, std::size_t offset) {
  // offset is compared first so that length - offset cannot wrap.
  return offset <= decoder.length && decoder.length - offset >= 2;
}

void load(CabacDecoder& decoder, std::size_t offset) {
  // The first two bytes go above the marker bit 512, the first nine of their bits lining up with
  // range << 17; range starts at 510.
  decoder.value = (std::uint32_t(decoder.data[offset]) << 18) + (std::uint32_t(decoder.data[offset + 1]) << 10) + 512;
  decoder.range = 510;
  decoder.position = offset + 2;
}

}  // namespace

HevcResult<CabacDecoder> start_cabac(std::span<const std::uint8_t> data, std::size_t offset) {
  CabacDecoder decoder;
  decoder.data = data.data();
  decoder.length = data.size();
  if (!two_bytes_at(decoder, offset)) return hevc_fail(kCabacInitTooShort);
  load(decoder, offset);
  return decoder;
}

HevcStatus reinit_cabac(CabacDecoder& decoder, std::size_t offset) {
  if (!two_bytes_at(decoder, offset)) return hevc_fail(kCabacReinitTooShort);
  load(decoder, offset);
  return {};
}

}  // namespace quib::hevc
