/*
 * Copies the raw PCM samples of a coding unit into the picture. The byte range after the CABAC
 * engine's consumed bits is bounds-checked, then read through one bit reader in luma, Cb, Cr
 * order, with chroma at half size in both directions. The engine is then restarted at the byte
 * after the samples.
 */
#include "hevc_decoder/coding_tree/pcm_unit.h"

#include <algorithm>

namespace quib::hevc {
namespace {

// Reads fixed-width values most significant bit first from bytes whose length the
// caller has checked.
class PcmBitReader {
 public:
  explicit PcmBitReader(const std::uint8_t* bytes) : bytes_(bytes) {}

  std::uint32_t read(unsigned width) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < width; ++i, ++position_)
      value = (value << 1) | ((bytes_[position_ >> 3] >> (7 - (position_ & 7))) & 1);
    return value;
  }

 private:
  const std::uint8_t* bytes_;
  std::size_t position_ = 0;
};

template <typename Sample>
void read_pcm_plane(PcmBitReader& reader, Sample* origin, std::size_t stride, unsigned size, unsigned pcm_depth,
                    unsigned bit_depth) {
  const unsigned shift = bit_depth - pcm_depth;
  const std::uint32_t max_value = (1u << bit_depth) - 1;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x)
      origin[y * stride + x] = static_cast<Sample>(std::min(reader.read(pcm_depth) << shift, max_value));
  }
}

}  // namespace

template <typename Sample>
HevcStatus decode_pcm_samples(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size) {
  CabacDecoder& cabac = ctu.cabac;
  CodingMaps<Sample>& maps = ctu.maps;
  const Sps& sps = ctu.sps;
  const std::uint64_t size = 1u << log2_cb_size;
  // Luma takes size² samples and the two half-size chroma planes size²/2 together; an 8x8 unit at
  // 8 bits each needs 512 + 256 = 768 bits, which is 96 bytes.
  const std::uint64_t bits = size * size * sps.PcmBitDepthY + size * (size / 2) * sps.PcmBitDepthC;
  const std::size_t start = cabac.consumed_byte_end();
  const std::uint64_t length = (bits + 7) / 8;
  // Testing start first keeps the unsigned subtraction from wrapping.
  if (start > cabac.length || cabac.length - start < length)
    return hevc_fail(kEndOfBitstream);

  PcmBitReader reader(cabac.data + start);
  const unsigned half = static_cast<unsigned>(size / 2);
  read_pcm_plane(reader, &maps.y_plane[y0 * maps.luma_stride + x0], maps.luma_stride, static_cast<unsigned>(size),
                 sps.PcmBitDepthY, sps.BitDepthY);
  // Cb is read before Cr because the reader's bit position carries over from one plane to the
  // next.
  for (auto* plane : {&maps.cb_plane, &maps.cr_plane}) {
    read_pcm_plane(reader, &(*plane)[(y0 / 2) * maps.chroma_stride + x0 / 2], maps.chroma_stride, half,
                   sps.PcmBitDepthC, sps.BitDepthC);
  }
  return reinit_cabac(cabac, start + length);
}

template HevcStatus decode_pcm_samples<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t,
                                                     unsigned);
template HevcStatus decode_pcm_samples<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t, std::uint32_t,
                                                      unsigned);

}  // namespace quib::hevc
