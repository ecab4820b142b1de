/*
 * Parses pred_weight_table() into derived weights and offsets: the two log2 denominators, then one
 * read_list pass for L0 and, in B slices, one for L1. read_list reads all luma flags, then all
 * chroma flags, then each reference's deltas. It turns them into LumaWeight, the luma offset,
 * ChromaWeight and ChromaOffset, stored through ListWeights, which points at one list's arrays in
 * the table.
 */
#include "hevc_decoder/slice/pred_weight_table.h"

#include <algorithm>
#include <vector>

namespace quib::hevc {
namespace {

constexpr std::uint32_t kMaxLog2WeightDenom = 7;
constexpr std::int64_t kChromaOffsetHalfRange = 128;

// References into one list's four arrays, so read_list fills L0 or L1 with the same code.
struct ListWeights {
  std::array<std::int16_t, kMaxRefIdx>& luma_weight;
  std::array<std::int16_t, kMaxRefIdx>& luma_offset;
  std::array<std::array<std::int16_t, 2>, kMaxRefIdx>& chroma_weight;
  std::array<std::array<std::int16_t, 2>, kMaxRefIdx>& chroma_offset;
};

HevcResult<std::vector<bool>> read_flags(BitReader& reader, std::uint32_t count) {
  std::vector<bool> flags(count);
  for (std::uint32_t i = 0; i < count; ++i) flags[i] = HEVC_TRY(reader.read_flag());
  return flags;
}

// ChromaOffset = Clip3(-128, 127, 128 + delta - ((128 * weight) >> denom)). Example: weight 64 at
// denom 6 with delta 5 gives 128 + 5 - 128 = 5.
std::int16_t chroma_offset(std::int32_t delta_offset, std::int64_t weight, unsigned log2_denom) {
  std::int64_t offset = kChromaOffsetHalfRange + delta_offset - ((kChromaOffsetHalfRange * weight) >> log2_denom);
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(offset, -kChromaOffsetHalfRange, kChromaOffsetHalfRange - 1));
}

HevcStatus read_list(BitReader& reader, std::uint32_t count, bool with_chroma, const PredWeightTable& table,
                     ListWeights weights) {
  // Clamped so that indices stay inside the 16-entry arrays.
  count = std::min(count, kMaxRefIdx);
  std::vector<bool> luma_flags = HEVC_TRY(read_flags(reader, count));
  std::vector<bool> chroma_flags(count, false);
  // Without chroma no chroma flags are coded, so every chroma weight takes its default.
  if (with_chroma) chroma_flags = HEVC_TRY(read_flags(reader, count));
  // Absent weights default to 1 << denom, for example 64 for denom 6; absent offsets keep the
  // table's 0.
  std::int64_t luma_default = std::int64_t(1) << table.luma_log2_weight_denom;
  std::int64_t chroma_default = std::int64_t(1) << table.ChromaLog2WeightDenom;
  for (std::uint32_t i = 0; i < count; ++i) {
    weights.luma_weight[i] = static_cast<std::int16_t>(luma_default);
    if (luma_flags[i]) {
      weights.luma_weight[i] = static_cast<std::int16_t>(luma_default + HEVC_TRY(reader.read_se()));
      weights.luma_offset[i] = static_cast<std::int16_t>(HEVC_TRY(reader.read_se()));
    }
    // j is 0 for Cb and 1 for Cr. Each pass reads the delta weight and then the delta offset, and
    // the offset is derived from the weight after the delta is added.
    for (int j = 0; j < 2; ++j) {
      std::int64_t weight = chroma_default;
      std::int32_t delta_offset = 0;
      if (chroma_flags[i]) {
        weight += HEVC_TRY(reader.read_se());
        delta_offset = HEVC_TRY(reader.read_se());
        weights.chroma_offset[i][j] = chroma_offset(delta_offset, weight, table.ChromaLog2WeightDenom);
      }
      weights.chroma_weight[i][j] = static_cast<std::int16_t>(weight);
    }
  }
  return {};
}

}  // namespace

HevcResult<PredWeightTable> parse_pred_weight_table(BitReader& reader, std::uint8_t slice_type,
                                                    std::uint32_t num_ref_idx_l0_active,
                                                    std::uint32_t num_ref_idx_l1_active,
                                                    std::uint32_t chroma_array_type) {
  PredWeightTable table;
  std::uint32_t luma_denom = HEVC_TRY(reader.read_ue());
  if (luma_denom > kMaxLog2WeightDenom) return hevc_fail("luma_log2_weight_denom > 7");
  table.luma_log2_weight_denom = static_cast<std::uint8_t>(luma_denom);
  table.ChromaLog2WeightDenom = table.luma_log2_weight_denom;
  bool with_chroma = chroma_array_type != 0;
  if (with_chroma) {
    // The coded chroma denominator is a signed delta from the luma one; the sum must land in 0..7.
    std::int64_t chroma_denom = std::int64_t(luma_denom) + HEVC_TRY(reader.read_se());
    if (chroma_denom < 0 || chroma_denom > kMaxLog2WeightDenom)
      return hevc_fail("chroma_log2_weight_denom out of range");
    table.ChromaLog2WeightDenom = static_cast<std::uint8_t>(chroma_denom);
  }
  HEVC_TRY(read_list(reader, num_ref_idx_l0_active, with_chroma, table,
                     {table.LumaWeightL0, table.luma_offset_l0, table.ChromaWeightL0, table.ChromaOffsetL0}));
  // Only B slices (slice_type 0) carry the L1 list.
  if (slice_type == 0) {
    HEVC_TRY(read_list(reader, num_ref_idx_l1_active, with_chroma, table,
                       {table.LumaWeightL1, table.luma_offset_l1, table.ChromaWeightL1, table.ChromaOffsetL1}));
  }
  return table;
}

}  // namespace quib::hevc
