#include "hevc_decoder/transform/inverse_transform.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/tables/transform_matrix.h"

namespace quib::hevc {
namespace {

constexpr int kMaxSize = 32;
constexpr int kFirstStageShift = 7;

std::int16_t clip16(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, -32768, 32767));
}

// The N-point inverse DCT of many columns at once: y[k][c] = Σj M[j][k] × x[j][c] for
// columns c < columns, where rows j ≥ rows of x are zero and M is the N-point matrix
// (rows j × 32 / N of transMatrix). Even/odd decomposition: the even rows form the N/2
// point transform, the odd rows give O[k], and y[k], y[N − 1 − k] = E[k] ± O[k]. Every
// inner loop runs over columns, 16-bit inputs times 16-bit coefficients into 32 bits.
template <int N>
void transform_columns(const std::int16_t* x, std::ptrdiff_t x_stride, unsigned rows, unsigned columns,
                       std::int32_t* y) {
  constexpr int kStep = kMaxSize / N;
  if constexpr (N == 4) {
    for (unsigned c = 0; c < columns; ++c) {
      std::int32_t x0 = x[c];
      std::int32_t x1 = rows > 1 ? x[x_stride + c] : 0;
      std::int32_t x2 = rows > 2 ? x[2 * x_stride + c] : 0;
      std::int32_t x3 = rows > 3 ? x[3 * x_stride + c] : 0;
      std::int32_t e0 = 64 * x0 + 64 * x2;
      std::int32_t e1 = 64 * x0 - 64 * x2;
      std::int32_t o0 = 83 * x1 + 36 * x3;
      std::int32_t o1 = 36 * x1 - 83 * x3;
      y[0 * kMaxSize + c] = e0 + o0;
      y[1 * kMaxSize + c] = e1 + o1;
      y[2 * kMaxSize + c] = e1 - o1;
      y[3 * kMaxSize + c] = e0 - o0;
    }
  } else {
    std::array<std::int32_t, (N / 2) * kMaxSize> even;
    transform_columns<N / 2>(x, 2 * x_stride, (rows + 1) / 2, columns, even.data());
    std::array<std::int32_t, kMaxSize> odd;
    for (int k = 0; k < N / 2; ++k) {
      std::fill_n(odd.begin(), columns, 0);
      for (unsigned j = 1; j < rows; j += 2) {
        // 16-bit factors: the products widen from 16 to 32 bits, which vectorises well.
        const std::int16_t m = kTransMatrix[j * kStep][k];
        const std::int16_t* row = x + j * x_stride;
        for (unsigned c = 0; c < columns; ++c) odd[c] += std::int32_t(m) * std::int32_t(row[c]);
      }
      const std::int32_t* e = even.data() + k * kMaxSize;
      std::int32_t* top = y + k * kMaxSize;
      std::int32_t* bottom = y + (N - 1 - k) * kMaxSize;
      for (unsigned c = 0; c < columns; ++c) {
        top[c] = e[c] + odd[c];
        bottom[c] = e[c] - odd[c];
      }
    }
  }
}

// The 4-point inverse DST of columns c < columns.
void dst_columns(const std::int16_t* x, std::ptrdiff_t x_stride, unsigned columns, std::int32_t* y) {
  for (unsigned c = 0; c < columns; ++c) {
    for (int k = 0; k < 4; ++k) {
      std::int32_t sum = 0;
      for (int j = 0; j < 4; ++j) sum += kDstMatrix[j][k] * x[j * x_stride + c];
      y[k * kMaxSize + c] = sum;
    }
  }
}

void transform_size(int size, const std::int16_t* x, std::ptrdiff_t x_stride, unsigned rows, unsigned columns,
                    bool dst, std::int32_t* y) {
  switch (size) {
    case 4:
      return dst ? dst_columns(x, x_stride, columns, y) : transform_columns<4>(x, x_stride, rows, columns, y);
    case 8:
      return transform_columns<8>(x, x_stride, rows, columns, y);
    case 16:
      return transform_columns<16>(x, x_stride, rows, columns, y);
    default:
      return transform_columns<32>(x, x_stride, rows, columns, y);
  }
}

// Rounds and shifts every value y[k][c] (k < size, c < columns) into 16 bits and stores
// it transposed: out[c][k].
void round_transposed(const std::int32_t* y, int size, unsigned columns, int shift, std::int16_t* out) {
  std::int32_t round = 1 << (shift - 1);
  for (int k = 0; k < size; ++k) {
    const std::int32_t* row = y + k * kMaxSize;
    for (unsigned c = 0; c < columns; ++c) out[c * size + k] = clip16((row[c] + round) >> shift);
  }
}

}  // namespace

void inverse_transform_block(ResidualBlock& block, unsigned bit_depth, bool dst) {
  const int log2_size = block.log2TrafoSize;
  require_hevc_invariant(log2_size >= 2 && log2_size <= 5, "invalid log2_size for inverse transform");
  const int size = 1 << log2_size;
  const bool use_dst = dst && size == 4;
  std::int16_t* coefficients = block.coefficients.data();
  const int final_shift = 20 - static_cast<int>(bit_depth);

  if (!use_dst && block.LastSignificantCoeffX == 0 && block.LastSignificantCoeffY == 0) {
    // Both stages multiply by 64 and shift: (c0 + 1) >> 1, then the final shift less 6.
    std::int32_t first = (coefficients[0] + 1) >> 1;
    int shift = final_shift - 6;
    std::int16_t value = clip16((first + (1 << (shift - 1))) >> shift);
    std::fill_n(coefficients, size * size, value);
    return;
  }

  // First stage down the columns that hold coefficients; the intermediate is kept
  // transposed (one row per column) so that the second stage runs down columns too.
  std::array<std::int32_t, kMaxSize * kMaxSize> sums;
  std::array<std::int16_t, kMaxSize * kMaxSize> intermediate;
  unsigned columns = use_dst ? 4 : block.column_end;
  unsigned rows = use_dst ? 4 : block.row_end;
  transform_size(size, coefficients, size, rows, columns, use_dst, sums.data());
  round_transposed(sums.data(), size, columns, kFirstStageShift, intermediate.data());
  transform_size(size, intermediate.data(), size, columns, size, use_dst, sums.data());
  round_transposed(sums.data(), size, size, final_shift, coefficients);
}

}  // namespace quib::hevc
