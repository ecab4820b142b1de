#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

inline constexpr unsigned kMaxRefIdx = 16;

// Explicit weighted-prediction weights and offsets per reference index; entry j of a
// chroma pair is 0 for Cb and 1 for Cr. Entries past the active reference count stay 0.
struct PredWeightTable {
  std::array<std::array<std::int16_t, 2>, kMaxRefIdx> ChromaWeightL0{};
  std::array<std::array<std::int16_t, 2>, kMaxRefIdx> ChromaOffsetL0{};
  std::array<std::array<std::int16_t, 2>, kMaxRefIdx> ChromaWeightL1{};
  std::array<std::array<std::int16_t, 2>, kMaxRefIdx> ChromaOffsetL1{};
  std::array<std::int16_t, kMaxRefIdx> LumaWeightL0{};
  std::array<std::int16_t, kMaxRefIdx> luma_offset_l0{};
  std::array<std::int16_t, kMaxRefIdx> LumaWeightL1{};
  std::array<std::int16_t, kMaxRefIdx> luma_offset_l1{};
  std::uint8_t luma_log2_weight_denom = 0;
  std::uint8_t ChromaLog2WeightDenom = 0;

  friend bool operator==(const PredWeightTable&, const PredWeightTable&) = default;
};

// pred_weight_table(); slice_type 0 is B (both lists), 1 is P. Every weight flag is
// present: no reference picture shares the current picture's POC in one layer.
HevcResult<PredWeightTable> parse_pred_weight_table(BitReader& reader, std::uint8_t slice_type,
                                                    std::uint32_t num_ref_idx_l0_active,
                                                    std::uint32_t num_ref_idx_l1_active,
                                                    std::uint32_t chroma_array_type);

}  // namespace quib::hevc
