#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

// One short-term reference picture set: POC deltas before (S0, falling) and after
// (S1, rising) the current picture, with their used-by-current-picture flags.
struct StRefPicSet {
  std::vector<std::int32_t> DeltaPocS0;
  std::vector<std::int32_t> DeltaPocS1;
  std::vector<bool> UsedByCurrPicS0;
  std::vector<bool> UsedByCurrPicS1;
  std::uint64_t NumNegativePics = 0;
  std::uint64_t NumPositivePics = 0;

  std::uint64_t NumDeltaPocs() const { return NumNegativePics + NumPositivePics; }

  friend bool operator==(const StRefPicSet&, const StRefPicSet&) = default;
};

// st_ref_pic_set( stRpsIdx ). `previous` holds the sets parsed before (the SPS's list
// when the slice header reads its own set with stRpsIdx = num_short_term_ref_pic_sets).
HevcResult<StRefPicSet> parse_st_ref_pic_set(BitReader& reader, std::uint32_t st_rps_idx,
                                             std::uint32_t num_short_term_ref_pic_sets,
                                             std::span<const StRefPicSet> previous);

}  // namespace quib::hevc
