/*
 * Produces inter prediction samples for a block from a reference plane. filter_block splits the
 * motion vector into an integer position and a fraction, checks the block size and picks a direct
 * window when the filter's reach stays inside the plane or a clamped one otherwise. filter_window
 * runs the separable filter and hands each row of 14-bit intermediate values to a store callback.
 * intermediate_store copies rows into a caller's buffer for later weighting, while default_store
 * rounds them straight into the target plane. Luma uses 2 fraction bits with kLumaFilterTaps and
 * chroma 3 with kChromaFilterTaps.
 */
#include "hevc_decoder/inter/interpolation.h"

#include <algorithm>
#include <array>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/tables/interpolation_tables.h"

namespace quib::hevc {
namespace {

// Luma vectors are in quarter samples.
constexpr unsigned kLumaFractionBits = 2;
// Chroma vectors are in eighth samples.
constexpr unsigned kChromaFractionBits = 3;

// Reference samples of a block's window (its rows and columns plus the filter's reach)
// through tables of clamped row offsets and columns: windows reaching outside the picture.
template <typename Sample>
struct ClampedWindow {
  const Sample* samples;
  const std::size_t* rows;
  const std::size_t* columns;
  // rows holds offsets already multiplied by the stride, so a lookup is one addition.
  std::int32_t at(unsigned row, unsigned column) const { return samples[rows[row] + columns[column]]; }
};

// The same for a window inside the picture, read directly.
template <typename Sample>
struct DirectWindow {
  const Sample* origin;
  std::size_t stride;
  std::int32_t at(unsigned row, unsigned column) const { return origin[row * stride + column]; }
};

// The separable filter of `taps` over the window, one row of 14-bit intermediate samples
// at a time handed to store_row(row, values); both fractions set filter the rows into a
// temporary first.
template <std::size_t Taps, typename Window, typename StoreRow>
void filter_window(const Window& window, unsigned width, unsigned height, const std::int8_t* horizontal_taps,
                   const std::int8_t* vertical_taps, bool frac_x, bool frac_y, unsigned bit_depth,
                   StoreRow&& store_row) {
  // Window samples before the filtered position: 3 for 8 taps, 1 for 4 taps.
  constexpr unsigned kBefore = Taps / 2 - 1;
  const unsigned shift1 = bit_depth - 8;
  // At 8 bits shift1 is 0 and shift3 is 6, so an integer-position sample 100 becomes 6400.
  const unsigned shift3 = 14 - bit_depth;
  // Block widths are at most kMaxPredictionSide, which filter_block checks before calling.
  std::array<std::int32_t, kMaxPredictionSide> values;
  if (!frac_x && !frac_y) {
    for (unsigned j = 0; j < height; ++j) {
      // Integer position on both axes: no filtering, just scaling to 14 bits.
      for (unsigned i = 0; i < width; ++i) values[i] = window.at(j + kBefore, i + kBefore) << shift3;
      store_row(j, values.data());
    }
  } else if (!frac_y) {
    for (unsigned j = 0; j < height; ++j) {
      for (unsigned i = 0; i < width; ++i) {
        std::int32_t sum = 0;
        for (unsigned k = 0; k < Taps; ++k) sum += horizontal_taps[k] * window.at(j + kBefore, i + k);
        values[i] = sum >> shift1;
      }
      store_row(j, values.data());
    }
  } else if (!frac_x) {
    for (unsigned j = 0; j < height; ++j) {
      for (unsigned i = 0; i < width; ++i) {
        std::int32_t sum = 0;
        for (unsigned k = 0; k < Taps; ++k) sum += vertical_taps[k] * window.at(j + k, i + kBefore);
        values[i] = sum >> shift1;
      }
      store_row(j, values.data());
    }
  } else {
    // Holds the horizontal pass over height + Taps − 1 rows, enough for the vertical taps of every
    // output row.
    std::array<std::int32_t, (kMaxPredictionSide + Taps - 1) * kMaxPredictionSide> temporary;
    // Starts at window row 0, kBefore rows above the block, so the vertical pass can reach above
    // the first output row.
    for (unsigned r = 0; r < height + Taps - 1; ++r) {
      std::int32_t* row = &temporary[r * kMaxPredictionSide];
      for (unsigned i = 0; i < width; ++i) {
        std::int32_t sum = 0;
        for (unsigned k = 0; k < Taps; ++k) sum += horizontal_taps[k] * window.at(r, i + k);
        row[i] = sum >> shift1;
      }
    }
    for (unsigned j = 0; j < height; ++j) {
      for (unsigned i = 0; i < width; ++i) {
        std::int32_t sum = 0;
        for (unsigned k = 0; k < Taps; ++k) sum += vertical_taps[k] * temporary[(j + k) * kMaxPredictionSide + i];
        // The second stage always shifts by 6 regardless of bit depth.
        values[i] = sum >> 6;
      }
      store_row(j, values.data());
    }
  }
}

// Filters the block from its reference window: read directly when the window lies
// inside the picture, else through clamped positions.
template <std::size_t Taps, std::size_t Fractions, typename Sample, typename StoreRow>
void filter_block(const ReferencePlane<Sample>& ref, const PredictionBlock& block, unsigned fraction_bits,
                  const std::array<std::array<std::int8_t, Taps>, Fractions>& taps, unsigned bit_depth,
                  StoreRow&& store_row) {
  require_hevc_invariant(block.width <= kMaxPredictionSide && block.height <= kMaxPredictionSide,
                         "prediction block larger than 64 x 64");
  constexpr std::int64_t kBefore = Taps / 2 - 1;
  const unsigned fraction_mask = (1u << fraction_bits) - 1;
  // Under C++20 the shift of a negative vector rounds down; e.g. luma -5 gives integer -2 and
  // fraction 3, i.e. −1.25 samples.
  const std::int64_t left = block.x + (block.mv[0] >> fraction_bits) - kBefore;
  const std::int64_t top = block.y + (block.mv[1] >> fraction_bits) - kBefore;
  // The unsigned cast and mask give the non-negative fraction, e.g. -5 & 3 = 3.
  const unsigned frac_x = static_cast<unsigned>(block.mv[0]) & fraction_mask;
  const unsigned frac_y = static_cast<unsigned>(block.mv[1]) & fraction_mask;
  const std::int8_t* horizontal_taps = taps[frac_x].data();
  const std::int8_t* vertical_taps = taps[frac_y].data();
  const unsigned window_width = block.width + Taps - 1;
  const unsigned window_height = block.height + Taps - 1;

  // A window entirely inside the reference plane is read without clamping.
  if (left >= 0 && top >= 0 && left + window_width <= ref.width && top + window_height <= ref.height) {
    const DirectWindow<Sample> window{ref.samples + static_cast<std::size_t>(top) * ref.stride + static_cast<std::size_t>(left),
                                      ref.stride};
    filter_window<Taps>(window, block.width, block.height, horizontal_taps, vertical_taps, frac_x != 0, frac_y != 0,
                        bit_depth, store_row);
    return;
  }
  std::array<std::size_t, kMaxPredictionSide + Taps - 1> columns;
  std::array<std::size_t, kMaxPredictionSide + Taps - 1> rows;
  // Out-of-picture columns and rows are clamped to the nearest edge sample, repeating the border.
  for (unsigned i = 0; i < window_width; ++i)
    columns[i] = static_cast<std::size_t>(std::clamp<std::int64_t>(left + i, 0, ref.width - 1));
  for (unsigned j = 0; j < window_height; ++j)
    rows[j] = static_cast<std::size_t>(std::clamp<std::int64_t>(top + j, 0, ref.height - 1)) * ref.stride;
  const ClampedWindow<Sample> window{ref.samples, rows.data(), columns.data()};
  filter_window<Taps>(window, block.width, block.height, horizontal_taps, vertical_taps, frac_x != 0, frac_y != 0,
                      bit_depth, store_row);
}

auto intermediate_store(std::int32_t* dest, unsigned dest_stride, unsigned width) {
  return [=](unsigned row, const std::int32_t* values) {
    // Row r lands at dest + r × dest_stride; the buffer must hold the block's height rows of width
    // values.
    std::copy_n(values, width, dest + std::size_t(row) * dest_stride);
  };
}

// Rounds 14-bit intermediate samples to the picture's depth (the default weighting of a
// single prediction) and writes them at the block's own position; samples beyond the
// plane's end are skipped.
template <typename Sample>
auto default_store(const TargetPlane<Sample>& target, const PredictionBlock& block, unsigned bit_depth) {
  const unsigned shift = 14 - bit_depth;
  // At 8 bits shift is 6 and offset 32, so 6400 rounds to (6400 + 32) >> 6 = 100.
  const std::int32_t offset = 1 << (shift - 1);
  const std::int32_t max_value = (1 << bit_depth) - 1;
  return [=](unsigned row, const std::int32_t* values) {
    const std::size_t start = static_cast<std::size_t>(block.y + row) * target.stride + static_cast<std::size_t>(block.x);
    // A row starting past the plane's end is dropped, and a row running past it is cut short at
    // the end.
    if (start >= target.size) return;
    const std::size_t count = std::min<std::size_t>(block.width, target.size - start);
    Sample* out = target.samples + start;
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<Sample>(std::clamp((values[i] + offset) >> shift, 0, max_value));
  };
}

}  // namespace

template <typename Sample>
void interpolate_luma_block(std::int32_t* dest, unsigned dest_stride, const ReferencePlane<Sample>& ref,
                            const PredictionBlock& block, unsigned bit_depth) {
  filter_block(ref, block, kLumaFractionBits, kLumaFilterTaps, bit_depth,
               intermediate_store(dest, dest_stride, block.width));
}

template <typename Sample>
void interpolate_chroma_block(std::int32_t* dest, unsigned dest_stride, const ReferencePlane<Sample>& ref,
                              const PredictionBlock& block, unsigned bit_depth) {
  filter_block(ref, block, kChromaFractionBits, kChromaFilterTaps, bit_depth,
               intermediate_store(dest, dest_stride, block.width));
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

// Instantiates the four prediction functions for one sample type; used below for 8-bit and 16-bit
// samples.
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
