#include "hevc_decoder/inter/interpolation.h"

#include <algorithm>
#include <array>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/tables/interpolation_tables.h"

namespace quib::hevc {
namespace {

constexpr unsigned kLumaFractionBits = 2;
constexpr unsigned kChromaFractionBits = 3;

// Runs the separable filter of `taps` over the block and hands every 14-bit intermediate
// sample to store(column, row, value). Reference rows and columns are clamped into the
// picture once per block; both fractions set filter the rows into a temporary first.
template <std::size_t Taps, std::size_t Fractions, typename Sample, typename Store>
void filter_block(const ReferencePlane<Sample>& ref, const PredictionBlock& block, unsigned fraction_bits,
                  const std::array<std::array<std::int8_t, Taps>, Fractions>& taps, unsigned bit_depth,
                  Store&& store) {
  require_hevc_invariant(block.width <= kMaxPredictionSide && block.height <= kMaxPredictionSide,
                         "prediction block larger than 64 x 64");
  constexpr std::int64_t kBefore = Taps / 2 - 1;
  const unsigned fraction_mask = (1u << fraction_bits) - 1;
  const std::int64_t x_int = block.x + (block.mv[0] >> fraction_bits);
  const std::int64_t y_int = block.y + (block.mv[1] >> fraction_bits);
  const unsigned frac_x = static_cast<unsigned>(block.mv[0]) & fraction_mask;
  const unsigned frac_y = static_cast<unsigned>(block.mv[1]) & fraction_mask;

  std::array<std::size_t, kMaxPredictionSide + Taps - 1> columns;
  std::array<std::size_t, kMaxPredictionSide + Taps - 1> rows;
  for (unsigned i = 0; i < block.width + Taps - 1; ++i)
    columns[i] = static_cast<std::size_t>(std::clamp<std::int64_t>(x_int + i - kBefore, 0, ref.width - 1));
  for (unsigned j = 0; j < block.height + Taps - 1; ++j)
    rows[j] = static_cast<std::size_t>(std::clamp<std::int64_t>(y_int + j - kBefore, 0, ref.height - 1)) * ref.stride;

  const Sample* samples = ref.samples;
  const auto& horizontal_taps = taps[frac_x];
  const auto& vertical_taps = taps[frac_y];
  const unsigned shift1 = bit_depth - 8;
  const unsigned shift3 = 14 - bit_depth;
  auto filter_row = [&](std::size_t row, unsigned i) {
    std::int32_t sum = 0;
    for (std::size_t k = 0; k < Taps; ++k) sum += horizontal_taps[k] * std::int32_t(samples[row + columns[i + k]]);
    return sum;
  };

  if (frac_x == 0 && frac_y == 0) {
    for (unsigned j = 0; j < block.height; ++j) {
      for (unsigned i = 0; i < block.width; ++i)
        store(i, j, std::int32_t(samples[rows[j + kBefore] + columns[i + kBefore]]) << shift3);
    }
  } else if (frac_y == 0) {
    for (unsigned j = 0; j < block.height; ++j) {
      for (unsigned i = 0; i < block.width; ++i) store(i, j, filter_row(rows[j + kBefore], i) >> shift1);
    }
  } else if (frac_x == 0) {
    for (unsigned j = 0; j < block.height; ++j) {
      for (unsigned i = 0; i < block.width; ++i) {
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < Taps; ++k)
          sum += vertical_taps[k] * std::int32_t(samples[rows[j + k] + columns[i + kBefore]]);
        store(i, j, sum >> shift1);
      }
    }
  } else {
    std::array<std::int32_t, (kMaxPredictionSide + Taps - 1) * kMaxPredictionSide> temporary;
    for (unsigned r = 0; r < block.height + Taps - 1; ++r) {
      for (unsigned i = 0; i < block.width; ++i) temporary[r * kMaxPredictionSide + i] = filter_row(rows[r], i) >> shift1;
    }
    for (unsigned j = 0; j < block.height; ++j) {
      for (unsigned i = 0; i < block.width; ++i) {
        std::int32_t sum = 0;
        for (std::size_t k = 0; k < Taps; ++k) sum += vertical_taps[k] * temporary[(j + k) * kMaxPredictionSide + i];
        store(i, j, sum >> 6);
      }
    }
  }
}

auto intermediate_store(std::int32_t* dest, unsigned dest_stride) {
  return [=](unsigned i, unsigned j, std::int32_t value) { dest[j * dest_stride + i] = value; };
}

// Rounds a 14-bit intermediate sample to the picture's depth (the default weighting of a
// single prediction) and writes it at the block's own position.
template <typename Sample>
auto default_store(const TargetPlane<Sample>& target, const PredictionBlock& block, unsigned bit_depth) {
  const unsigned shift = 14 - bit_depth;
  const std::int32_t offset = 1 << (shift - 1);
  const std::int32_t max_value = (1 << bit_depth) - 1;
  return [=](unsigned i, unsigned j, std::int32_t value) {
    const std::size_t index = static_cast<std::size_t>(block.y + j) * target.stride + static_cast<std::size_t>(block.x + i);
    if (index < target.size) target.samples[index] = static_cast<Sample>(std::clamp((value + offset) >> shift, 0, max_value));
  };
}

}  // namespace

template <typename Sample>
void interpolate_luma_block(std::int32_t* dest, unsigned dest_stride, const ReferencePlane<Sample>& ref,
                            const PredictionBlock& block, unsigned bit_depth) {
  filter_block(ref, block, kLumaFractionBits, kLumaFilterTaps, bit_depth, intermediate_store(dest, dest_stride));
}

template <typename Sample>
void interpolate_chroma_block(std::int32_t* dest, unsigned dest_stride, const ReferencePlane<Sample>& ref,
                              const PredictionBlock& block, unsigned bit_depth) {
  filter_block(ref, block, kChromaFractionBits, kChromaFilterTaps, bit_depth, intermediate_store(dest, dest_stride));
}

template <typename Sample>
void predict_luma_default(const TargetPlane<Sample>& target, const ReferencePlane<Sample>& ref,
                          const PredictionBlock& block, unsigned bit_depth) {
  filter_block(ref, block, kLumaFractionBits, kLumaFilterTaps, bit_depth, default_store(target, block, bit_depth));
}

template <typename Sample>
void predict_chroma_default(const TargetPlane<Sample>& target, const ReferencePlane<Sample>& ref,
                            const PredictionBlock& block, unsigned bit_depth) {
  filter_block(ref, block, kChromaFractionBits, kChromaFilterTaps, bit_depth, default_store(target, block, bit_depth));
}

#define QUIB_INSTANTIATE(Sample)                                                                              \
  template void interpolate_luma_block<Sample>(std::int32_t*, unsigned, const ReferencePlane<Sample>&,        \
                                               const PredictionBlock&, unsigned);                             \
  template void interpolate_chroma_block<Sample>(std::int32_t*, unsigned, const ReferencePlane<Sample>&,      \
                                                 const PredictionBlock&, unsigned);                           \
  template void predict_luma_default<Sample>(const TargetPlane<Sample>&, const ReferencePlane<Sample>&,       \
                                             const PredictionBlock&, unsigned);                               \
  template void predict_chroma_default<Sample>(const TargetPlane<Sample>&, const ReferencePlane<Sample>&,     \
                                               const PredictionBlock&, unsigned);
QUIB_INSTANTIATE(std::uint8_t)
QUIB_INSTANTIATE(std::uint16_t)
#undef QUIB_INSTANTIATE

}  // namespace quib::hevc
