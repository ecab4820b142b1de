#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/bitstream/bit_reader.h"
#include "hevc_decoder/params/sps.h"

namespace quib::hevc {

// The long-term part of a slice header: one entry per long-term picture, the first
// num_long_term_sps of them chosen from the SPS's candidates.
struct LongTermPics {
  std::uint32_t num_long_term_sps = 0;
  std::vector<std::uint32_t> PocLsbLt;
  std::vector<bool> UsedByCurrPicLt;
  std::vector<bool> delta_poc_msb_present_flag;
  std::vector<std::uint32_t> delta_poc_msb_cycle_lt;  // as coded, 0 when absent

  friend bool operator==(const LongTermPics&, const LongTermPics&) = default;
};

HevcResult<LongTermPics> parse_long_term_pics(BitReader& reader, const Sps& sps);

// Ceil( Log2( n ) ) for n of at least 2: the bit count of an index below n.
inline unsigned ceil_log2(std::uint32_t n) {
  return 32 - static_cast<unsigned>(__builtin_clz(n - 1));
}

}  // namespace quib::hevc
