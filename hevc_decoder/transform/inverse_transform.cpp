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

// transMatrix widened to 16 bits: 16-bit factors times 16-bit inputs vectorise well.
constexpr auto kMatrix16 = [] {
  std::array<std::array<std::int16_t, kMaxSize>, kMaxSize> matrix{};
  for (int k = 0; k < kMaxSize; ++k)
    for (int n = 0; n < kMaxSize; ++n) matrix[k][n] = kTransMatrix[k][n];
  return matrix;
}();

std::int16_t clip16(std::int32_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, -32768, 32767));
}

// The N-point inverse DCT of four neighbouring columns: y[k][c] = Σj M[j][k] × x[j][c]
// for c < 4, where M is the N-point matrix (rows j × 32 / N of transMatrix) and rows of x
// from `rows` on are zero. Even/odd decomposition: the even rows form the N/2-point
// transform, the odd rows give O[k], and y[k], y[N − 1 − k] = E[k] ± O[k]. The inner
// loops run over the four columns, 16-bit inputs times 16-bit factors into 32 bits.
template <int N>
void transform_quad(const std::int16_t* x, std::ptrdiff_t x_stride, unsigned rows, std::int32_t* y,
                    std::ptrdiff_t y_stride) {
  constexpr int kStep = kMaxSize / N;
  if constexpr (N == 4) {
    for (int c = 0; c < 4; ++c) {
      std::int32_t x0 = x[c], x1 = x[x_stride + c], x2 = x[2 * x_stride + c], x3 = x[3 * x_stride + c];
      std::int32_t e0 = 64 * x0 + 64 * x2;
      std::int32_t e1 = 64 * x0 - 64 * x2;
      std::int32_t o0 = 83 * x1 + 36 * x3;
      std::int32_t o1 = 36 * x1 - 83 * x3;
      y[c] = e0 + o0;
      y[y_stride + c] = e1 + o1;
      y[2 * y_stride + c] = e1 - o1;
      y[3 * y_stride + c] = e0 - o0;
    }
  } else {
    std::array<std::int32_t, (N / 2) * 4> even;
    transform_quad<N / 2>(x, 2 * x_stride, (rows + 1) / 2, even.data(), 4);
    for (int k = 0; k < N / 2; ++k) {
      std::array<std::int32_t, 4> odd{};
      for (unsigned j = 1; j < rows; j += 2) {
        const std::int16_t m = kMatrix16[j * kStep][k];
        const std::int16_t* row = x + j * x_stride;
        for (int c = 0; c < 4; ++c) odd[c] += std::int32_t(m) * std::int32_t(row[c]);
      }
      const std::int32_t* e = even.data() + k * 4;
      for (int c = 0; c < 4; ++c) {
        y[k * y_stride + c] = e[c] + odd[c];
        y[(N - 1 - k) * y_stride + c] = e[c] - odd[c];
      }
    }
  }
}

template <int N>
void transform_columns(const std::int16_t* x, std::ptrdiff_t x_stride, unsigned rows, unsigned columns,
                       std::int32_t* y) {
  for (unsigned c = 0; c < columns; c += 4) transform_quad<N>(x + c, x_stride, rows, y + c, kMaxSize);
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

// Rounds and shifts the first stage's sums y[k][c] (k < size, c < columns) into the
// 16-bit rows of the intermediate block.
void round_rows(const std::int32_t* y, int size, unsigned columns, std::int16_t* out) {
  const std::int32_t round = 1 << (kFirstStageShift - 1);
  for (int k = 0; k < size; ++k) {
    const std::int32_t* row = y + k * kMaxSize;
    for (unsigned c = 0; c < columns; ++c) out[k * kMaxSize + c] = clip16((row[c] + round) >> kFirstStageShift);
  }
}

// The second stage along each row: out[n] = Σc M[c][n] × row[c] over the row's first
// `columns` inputs, one row of the N-point matrix at a time scaled by its input. The
// matrix rows of even c are symmetric and those of odd c antisymmetric, so the even and
// odd sums over the first half give both halves: E[n] ± O[n].
template <int N>
void transform_row(const std::int16_t* row, unsigned columns, int shift, std::int16_t* out) {
  constexpr int kStep = kMaxSize / N;
  std::array<std::int32_t, N / 2> even{};
  std::array<std::int32_t, N / 2> odd{};
  for (unsigned c = 0; c < columns; ++c) {
    const std::int32_t input = row[c];
    if (input == 0) continue;
    const std::int16_t* factors = kMatrix16[c * kStep].data();
    const std::int16_t value = static_cast<std::int16_t>(input);
    std::int32_t* sums = (c & 1) ? odd.data() : even.data();
    for (int n = 0; n < N / 2; ++n) sums[n] += std::int32_t(factors[n]) * std::int32_t(value);
  }
  const std::int32_t round = 1 << (shift - 1);
  for (int n = 0; n < N / 2; ++n) {
    out[n] = clip16((even[n] + odd[n] + round) >> shift);
    out[N - 1 - n] = clip16((even[n] - odd[n] + round) >> shift);
  }
}

void dst_row(const std::int16_t* row, int shift, std::int16_t* out) {
  const std::int32_t round = 1 << (shift - 1);
  for (int n = 0; n < 4; ++n) {
    std::int32_t sum = 0;
    for (int c = 0; c < 4; ++c) sum += kDstMatrix[c][n] * row[c];
    out[n] = clip16((sum + round) >> shift);
  }
}

void transform_rows(int size, const std::int16_t* rows, unsigned columns, bool dst, int shift, std::int16_t* out) {
  for (int y = 0; y < size; ++y) {
    const std::int16_t* row = rows + y * kMaxSize;
    std::int16_t* target = out + y * size;
    switch (size) {
      case 4:
        dst ? dst_row(row, shift, target) : transform_row<4>(row, columns, shift, target);
        break;
      case 8:
        transform_row<8>(row, columns, shift, target);
        break;
      case 16:
        transform_row<16>(row, columns, shift, target);
        break;
      default:
        transform_row<32>(row, columns, shift, target);
        break;
    }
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

  // First stage down the columns that hold coefficients, second along every row of the
  // intermediate, whose columns past them are zero.
  std::array<std::int32_t, kMaxSize * kMaxSize> sums;
  std::array<std::int16_t, kMaxSize * kMaxSize> intermediate;
  unsigned columns = use_dst ? 4 : block.column_end;
  unsigned rows = use_dst ? 4 : block.row_end;
  transform_size(size, coefficients, size, rows, columns, use_dst, sums.data());
  round_rows(sums.data(), size, columns, intermediate.data());
  transform_rows(size, intermediate.data(), columns, use_dst, final_shift, coefficients);
}

}  // namespace quib::hevc
