#include "layer-photo/photo/heif/yuv/yuv_row_conversion.h"

#include <algorithm>

#include "layer-photo/photo/heif/yuv/rgb_codes.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

using rgb_codes::apply_matrix;
using rgb_codes::code_maximum;
using rgb_codes::RgbValues;
using rgb_codes::to_code;

// A row is converted in chunks whose working values fit on the stack.
constexpr std::uint32_t kChunk = 256;
// The chroma columns one chunk reads, with one more on each side.
constexpr std::uint32_t kWindowColumns = kChunk + 2;

// What stays the same over one row.
struct RowPlan {
  const YuvConversion* conversion = nullptr;
  const YuvImage* image = nullptr;
  YuvNormalisation normalisation;
  ChromaSubsampling subsampling{ChromaLayout::Yuv444};
  std::uint32_t chroma_width = 0;
  float maximum = 0.0f;
  std::uint32_t y = 0;
  bool centre = true;
  SitingOffset offset;
  // The two chroma rows the siting blends (the same row twice where there is one) and the
  // weight of the second.
  std::uint32_t chroma_rows[2] = {0, 0};
  float row_fraction = 0.0f;
};

RowPlan plan_row(const YuvConversion& conversion, const YuvImage& image, std::uint32_t y,
                 std::uint8_t output_depth) {
  RowPlan plan;
  plan.conversion = &conversion;
  plan.image = &image;
  plan.normalisation = conversion.normalisation(image.bit_depth);
  plan.subsampling = ChromaSubsampling(image.chroma_layout);
  plan.chroma_width = ChromaSubsampling::chroma_extent(image.width, plan.subsampling.horizontal);
  plan.maximum = code_maximum(output_depth);
  plan.y = y;
  plan.centre = image.chroma_sample_position == ChromaSamplePosition::Center;
  const std::uint32_t chroma_height =
      ChromaSubsampling::chroma_extent(image.height, plan.subsampling.vertical);
  if (plan.centre) {
    const CentreTaps v = centre_taps(y, plan.subsampling.vertical, chroma_height);
    plan.chroma_rows[0] = v.own;
    plan.chroma_rows[1] = v.neighbour;
  } else {
    plan.offset = siting_offset(image.chroma_sample_position);
    const LinearTaps v = linear_taps(y, plan.subsampling.vertical, chroma_height, plan.offset.y);
    plan.chroma_rows[0] = v.first;
    plan.chroma_rows[1] = v.second;
    plan.row_fraction = v.fraction;
  }
  return plan;
}

// The working values of one chunk.
struct ChunkValues {
  float luma[kChunk];
  float cb[kChunk];
  float cr[kChunk];
};

// The normalised chroma of the columns a chunk reads, from both chroma rows. Index k holds
// column `first_column` + k − 1; the columns just outside the picture repeat its edge
// columns, which is what the centre siting's clamped neighbours read.
struct ChromaWindow {
  std::int64_t first_column = 0;
  std::uint32_t columns = 0;
  float cb[2][kWindowColumns];
  float cr[2][kWindowColumns];

  std::uint32_t index(std::uint32_t column) const {
    return static_cast<std::uint32_t>(column - first_column + 1);
  }
};

// Normalises samples in place, as `normalise_sample` does each.
[[gnu::always_inline]] inline void normalise(float* samples, std::uint32_t count, float offset,
                                             float scale) {
  for (std::uint32_t k = 0; k < count; ++k) samples[k] = (samples[k] - offset) / scale;
}

// The chroma columns of pixels x_first to x_last and their neighbours.
[[gnu::always_inline]] inline void fill_window(const RowPlan& plan, std::uint32_t x_first,
                                               std::uint32_t x_last, ChromaWindow& window) {
  const bool horizontal = plan.subsampling.horizontal;
  const std::uint32_t first = horizontal ? x_first / 2 : x_first;
  const std::uint32_t last = horizontal ? x_last / 2 : x_last;
  window.first_column = first;
  window.columns = last - first + 3;
  // The columns inside the picture; the one before and the one after repeat its edges.
  const std::uint32_t inside_first = first == 0 ? 0 : first - 1;
  const std::uint32_t inside_last = std::min(last + 1, plan.chroma_width - 1);
  const std::uint32_t k_first = window.index(inside_first);
  const std::size_t step = horizontal ? 2 : 1;
  for (int r = 0; r < 2; ++r) {
    const std::uint32_t cy = plan.chroma_rows[r];
    const YuvPixel* pixel =
        plan.image->row(plan.subsampling.vertical ? 2 * cy : cy).data() + inside_first * step;
    float* cb = window.cb[r];
    float* cr = window.cr[r];
    for (std::uint32_t k = k_first; k <= window.index(inside_last); ++k, pixel += step) {
      cb[k] = pixel->cb;
      cr[k] = pixel->cr;
    }
    if (k_first == 1) {
      cb[0] = cb[1];
      cr[0] = cr[1];
    }
    for (std::uint32_t k = window.index(inside_last) + 1; k < window.columns; ++k) {
      cb[k] = cb[k - 1];
      cr[k] = cr[k - 1];
    }
    normalise(cb, window.columns, plan.normalisation.chroma_offset,
              plan.normalisation.chroma_scale);
    normalise(cr, window.columns, plan.normalisation.chroma_offset,
              plan.normalisation.chroma_scale);
  }
}

// Centre siting with horizontal subsampling: an even pixel blends its chroma column with the
// one on its left, an odd pixel with the one on its right, each with the other chroma row.
[[gnu::always_inline]] inline void centre_pairs(const ChromaWindow& window,
                                                const float (&plane)[2][kWindowColumns],
                                                std::uint32_t x_first, std::uint32_t count,
                                                float* out) {
  float even[kWindowColumns];
  float odd[kWindowColumns];
  const float* own = plane[0];
  const float* other = plane[1];
  for (std::uint32_t k = 1; k + 1 < window.columns; ++k) {
    even[k] = centre_blend(own[k], own[k - 1], other[k], other[k - 1]);
    odd[k] = centre_blend(own[k], own[k + 1], other[k], other[k + 1]);
  }
  // Pixel x_first belongs to column index 1.
  std::uint32_t i = 0;
  if (x_first % 2 == 1) out[i++] = odd[1];
  const float* even_from = even + window.index((x_first + i) / 2);
  const float* odd_from = odd + window.index((x_first + i) / 2);
  for (std::uint32_t pair = 0; pair < (count - i) / 2; ++pair) {
    out[i + 2 * pair] = even_from[pair];
    out[i + 2 * pair + 1] = odd_from[pair];
  }
  if ((count - i) % 2 == 1) out[count - 1] = even_from[(count - i) / 2];
}

// Any other siting: each pixel's taps and weights worked out as the per-pixel rule does.
[[gnu::always_inline]] inline void linear_chunk(const RowPlan& plan, const ChromaWindow& window,
                                                std::uint32_t x_first, std::uint32_t count,
                                                ChunkValues& values) {
  const float fy = plan.row_fraction;
  for (std::uint32_t i = 0; i < count; ++i) {
    const LinearTaps h =
        linear_taps(x_first + i, plan.subsampling.horizontal, plan.chroma_width, plan.offset.x);
    const std::uint32_t a = window.index(h.first);
    const std::uint32_t b = window.index(h.second);
    values.cb[i] = linear_blend(window.cb[0][a], window.cb[0][b], window.cb[1][a], window.cb[1][b],
                                h.fraction, fy);
    values.cr[i] = linear_blend(window.cr[0][a], window.cr[0][b], window.cr[1][a], window.cr[1][b],
                                h.fraction, fy);
  }
}

[[gnu::always_inline]] inline void chroma_chunk(const RowPlan& plan, std::span<const YuvPixel> row,
                                                std::uint32_t x_first, ChunkValues& values) {
  const auto count = static_cast<std::uint32_t>(row.size());
  const YuvNormalisation& n = plan.normalisation;
  if (plan.centre && !plan.subsampling.horizontal) {
    // 4:4:4: the pixel's own chroma.
    for (std::uint32_t i = 0; i < count; ++i) {
      values.cb[i] = normalise_sample(row[i].cb, n.chroma_offset, n.chroma_scale);
      values.cr[i] = normalise_sample(row[i].cr, n.chroma_offset, n.chroma_scale);
    }
    return;
  }
  ChromaWindow window;
  fill_window(plan, x_first, x_first + count - 1, window);
  if (plan.centre) {
    centre_pairs(window, window.cb, x_first, count, values.cb);
    centre_pairs(window, window.cr, x_first, count, values.cr);
  } else {
    linear_chunk(plan, window, x_first, count, values);
  }
}

template <YuvMatrix matrix>
[[gnu::always_inline]] inline void chunk_codes(const RowPlan& plan, const ChunkValues& values,
                                               std::span<RgbSamples> out) {
  // Local copies, so that the stores below cannot change what the loop reads.
  const YuvConversion conversion = *plan.conversion;
  const float maximum = plan.maximum;
  const auto top = static_cast<std::uint16_t>(maximum);
  std::uint16_t red[kChunk];
  std::uint16_t green[kChunk];
  std::uint16_t blue[kChunk];
  const std::size_t count = out.size();
  for (std::size_t i = 0; i < count; ++i) {
    const RgbValues rgb =
        apply_matrix<matrix>(conversion, values.luma[i], values.cb[i], values.cr[i]);
    red[i] = to_code(rgb.red, maximum);
    green[i] = to_code(rgb.green, maximum);
    blue[i] = to_code(rgb.blue, maximum);
  }
  for (std::size_t i = 0; i < count; ++i) out[i] = {red[i], green[i], blue[i], top};
}

// Compiled for AVX2 and for the baseline, chosen once at load, with the steps above inlined
// into each; both compute the same floats (no fused multiply-add), so the codes do not depend
// on the processor. Clang 16 leaves the inline functions such clones call undefined, so its
// builds (the fuzz targets) keep the baseline alone. So does the ThreadSanitizer build: GCC
// instruments the clones' resolver, which the loader runs before the sanitizer's runtime is
// set up, and every program linking this file crashed at start.
#if defined(__clang__) || defined(__SANITIZE_THREAD__)
#define QUIB_AVX2_CLONES
#else
#define QUIB_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
QUIB_AVX2_CLONES void convert_chunk(const RowPlan& plan, std::uint32_t x_first, std::span<RgbSamples> out) {
  const auto count = static_cast<std::uint32_t>(out.size());
  const YuvNormalisation& n = plan.normalisation;
  const auto row = plan.image->row(plan.y).subspan(x_first, count);
  ChunkValues values;
  for (std::uint32_t i = 0; i < count; ++i)
    values.luma[i] = normalise_sample(row[i].y, n.luma_offset, n.luma_scale);
  if (plan.image->chroma_layout == ChromaLayout::Monochrome) {
    const auto top = static_cast<std::uint16_t>(plan.maximum);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint16_t code = to_code(values.luma[i], plan.maximum);
      out[i] = {code, code, code, top};
    }
    return;
  }
  chroma_chunk(plan, row, x_first, values);
  switch (plan.conversion->matrix) {
    case YuvMatrix::Identity:
      return chunk_codes<YuvMatrix::Identity>(plan, values, out);
    case YuvMatrix::YCgCo:
      return chunk_codes<YuvMatrix::YCgCo>(plan, values, out);
    case YuvMatrix::LumaWeights:
      return chunk_codes<YuvMatrix::LumaWeights>(plan, values, out);
  }
}

}  // namespace

void yuv_row_to_rgb(const YuvConversion& conversion, const YuvImage& image, std::uint32_t y,
                    std::uint32_t x_begin, std::uint8_t output_depth, std::span<RgbSamples> out) {
  require_invariant(
      y < image.height && x_begin <= image.width && out.size() <= image.width - x_begin,
      "YUV row outside the image");
  const RowPlan plan = plan_row(conversion, image, y, output_depth);
  for (std::size_t done = 0; done < out.size(); done += kChunk) {
    const std::size_t count = std::min<std::size_t>(kChunk, out.size() - done);
    convert_chunk(plan, x_begin + static_cast<std::uint32_t>(done), out.subspan(done, count));
  }
}

}  // namespace quib
