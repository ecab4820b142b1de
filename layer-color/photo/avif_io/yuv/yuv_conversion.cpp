/*
 * Turns decoded YUV samples into integer RGB codes at a chosen output depth.
 * yuv_matrix_coefficients builds a YuvConversion once from the code points. It chooses identity,
 * YCgCo or luma-weight arithmetic and precomputes the normalisation for depths 8, 10 and 12, and
 * every later call reads from that conversion. yuv_sample_to_rgb converts one pixel through
 * interpolate_chroma, while yuv_row_to_rgb plans a row once and converts it in 64-pixel chunks
 * that cache the chroma they need in a stack window. Both paths clamp each channel to 0 to 1
 * before rounding, and monochrome images copy luma into all three channels.
 */
#include "layer-color/photo/avif_io/yuv/yuv_conversion.h"

#include <algorithm>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// Luma weights of red (kr) and blue (kb); green's weight is what remains of 1, as green_divisor in
// yuv_matrix_coefficients shows.
struct LumaWeights {
  float kr = 0.0f;
  float kb = 0.0f;
};

// Maps a matrix_coefficients code to its luma weights. Codes 2, 5 and 6 share one pair, and any
// code not listed, such as 3 or anything above 9, fails as an unsupported matrix. Codes 0 and 8
// never get here because yuv_matrix_coefficients handles them first.
Result<LumaWeights> luma_weights(std::uint16_t matrix_coefficients) {
  switch (matrix_coefficients) {
    case 1: return LumaWeights{0.2126f, 0.0722f};
    case 2:
    case 5:
    case 6: return LumaWeights{0.299f, 0.114f};
    case 4: return LumaWeights{0.30f, 0.11f};
    case 7: return LumaWeights{0.212f, 0.087f};
    case 9: return LumaWeights{0.2627f, 0.0593f};
    default: return fail(kUnsupportedAvifYuvMatrix);
  }
}

// Codes handled before luma_weights: identity carries RGB in the YUV planes, and YCgCo is accepted
// only at full range.
constexpr std::uint16_t kIdentityMatrix = 0;
constexpr std::uint16_t kYCgCoMatrix = 8;

struct RgbValues {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

// Turns normalised luma and chroma into RGB floats. Identity puts Cr in red, luma in green and Cb
// in blue, and YCgCo treats Cb as Cg and Cr as Co. The weighted form uses the factors precomputed
// in YuvConversion; with kr 0.2126, luma 0.5 and cr 0.1, red is 0.5 + 1.5748 × 0.1 = 0.657.
template <YuvMatrix matrix>
RgbValues apply_matrix(const YuvConversion& conversion, float luma, float cb, float cr) {
  if constexpr (matrix == YuvMatrix::Identity) {
    return {cr, luma, cb};
  } else if constexpr (matrix == YuvMatrix::YCgCo) {
    return {luma - cb + cr, luma + cb, luma - cb - cr};
  } else {
    return {luma + conversion.cr_to_red * cr,
            luma - 2.0f * (conversion.cb_to_green * cb + conversion.cr_to_green * cr) /
                       conversion.green_divisor,
            luma + conversion.cb_to_blue * cb};
  }
}

// 0 to 1 scaled to 0 to `maximum`, to the nearest integer with halves rounded up.
inline std::uint16_t to_code(float value, float maximum) {
  // Clamping first keeps out-of-range results, such as negative red or blue above 1, inside the
  // code range, so the casts below never wrap. Example at depth 8: 0.5 × 255 = 127.5, whole 127,
  // remainder 0.5, so the code is 128.
  const float scaled = std::min(std::max(value, 0.0f), 1.0f) * maximum;
  const auto whole = static_cast<std::int32_t>(scaled);
  const std::int32_t rounded = whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1 : 0);
  return static_cast<std::uint16_t>(rounded);
}

// Largest code at a depth: 8 gives 255, 10 gives 1023 and 12 gives 4095.
float code_maximum(std::uint8_t depth) { return static_cast<float>((1u << depth) - 1); }

// Normalised luma of one pixel, read straight from its full-resolution luma sample.
float luma_at(const YuvImage& image, const YuvNormalisation& normalisation, std::uint32_t x,
              std::uint32_t y) {
  return normalise_sample(image.row(y)[x].y, normalisation.luma_offset, normalisation.luma_scale);
}

// One pixel's codes; the fourth sample is always the top code of the output depth.
template <YuvMatrix matrix>
RgbSamples pixel_codes(const YuvConversion& conversion, float luma, float cb, float cr,
                       float maximum) {
  const RgbValues rgb = apply_matrix<matrix>(conversion, luma, cb, cr);
  const auto top = static_cast<std::uint16_t>(maximum);
  return {to_code(rgb.red, maximum), to_code(rgb.green, maximum), to_code(rgb.blue, maximum), top};
}

// Runtime dispatch to the matrix-specific template; the LumaWeights case breaks out of the switch
// so that the weighted form after it serves that case.
RgbSamples codes_for(const YuvConversion& conversion, float luma, float cb, float cr,
                     float maximum) {
  switch (conversion.matrix) {
    case YuvMatrix::Identity: return pixel_codes<YuvMatrix::Identity>(conversion, luma, cb, cr, maximum);
    case YuvMatrix::YCgCo: return pixel_codes<YuvMatrix::YCgCo>(conversion, luma, cb, cr, maximum);
    case YuvMatrix::LumaWeights: break;
  }
  return pixel_codes<YuvMatrix::LumaWeights>(conversion, luma, cb, cr, maximum);
}

// The whole-row form works through a row in chunks whose samples fit on the stack.
constexpr std::uint32_t kChunk = 64;
// A chunk's chroma columns: at most one per pixel and one more on each side.
constexpr std::uint32_t kWindowColumns = kChunk + 2;

// The normalised chroma of the columns one chunk reads, from the two chroma rows its
// siting blends (the same row twice where there is one).
struct ChromaWindow {
  // Chroma column stored at index 0 of cb and cr; index c − first_column holds column c.
  std::uint32_t first_column = 0;
  float cb[2][kWindowColumns];
  float cr[2][kWindowColumns];
};

// What stays the same over one row.
struct RowPlan {
  const YuvConversion* conversion;
  const YuvImage* image;
  YuvNormalisation normalisation;
  ChromaSubsampling subsampling;
  std::uint32_t chroma_width;
  float maximum;
  std::uint32_t y;
  // The chroma rows and the vertical weight of the second.
  std::uint32_t chroma_rows[2];
  // Weight of chroma_rows[1] under linear siting; it stays 0 under centre siting, whose taps carry
  // no fraction here.
  float row_fraction;
  // True for centre chroma siting, which blends with centre_taps; otherwise offset drives
  // linear_taps.
  bool centre;
  // Set only when siting is not centred; centred rows leave it default.
  SitingOffset offset;
};

// Computes the per-row constants once so that every chunk of the row reuses the same chroma rows
// and weights. chroma_rows starts as {y, y} and is replaced by the vertical taps for the image's
// siting.
RowPlan plan_row(const YuvConversion& conversion, const YuvImage& image, std::uint32_t y,
                 std::uint8_t output_depth) {
  const ChromaSubsampling subsampling(image.chroma_layout);
  RowPlan plan{&conversion,
               &image,
               conversion.normalisation(image.bit_depth),
               subsampling,
               ChromaSubsampling::chroma_extent(image.width, subsampling.horizontal),
               code_maximum(output_depth),
               y,
               {y, y},
               0.0f,
               image.chroma_sample_position == ChromaSamplePosition::Center,
               {}};
  // The chroma height follows the vertical subsampling, so the taps are bounded by the chroma grid
  // rather than the luma grid.
  const std::uint32_t chroma_height =
      ChromaSubsampling::chroma_extent(image.height, subsampling.vertical);
  if (plan.centre) {
    const CentreTaps v = centre_taps(y, subsampling.vertical, chroma_height);
    plan.chroma_rows[0] = v.own;
    plan.chroma_rows[1] = v.neighbour;
  } else {
    plan.offset = siting_offset(image.chroma_sample_position);
    const LinearTaps v = linear_taps(y, subsampling.vertical, chroma_height, plan.offset.y);
    plan.chroma_rows[0] = v.first;
    plan.chroma_rows[1] = v.second;
    plan.row_fraction = v.fraction;
  }
  return plan;
}

// Loads the window for pixels x_first to x_last. Under horizontal subsampling pixel x uses chroma
// column x / 2, and the range is widened by one column on each side, clamped to 0 and chroma_width
// − 1. Chroma sample (c, cy) is read from the full-size pixel grid at column 2c and row 2cy on
// each subsampled axis. Example: subsampled pixels 64 to 127 read columns 31 to 64, while
// unsubsampled ones read 63 to 128, exactly kWindowColumns.
void fill_window(const RowPlan& plan, std::uint32_t x_first, std::uint32_t x_last,
                 ChromaWindow& window) {
  const bool horizontal = plan.subsampling.horizontal;
  const std::uint32_t first = horizontal ? x_first / 2 : x_first;
  const std::uint32_t last = std::min((horizontal ? x_last / 2 : x_last) + 1, plan.chroma_width - 1);
  window.first_column = first == 0 ? 0 : first - 1;
  const float offset = plan.normalisation.chroma_offset;
  const float scale = plan.normalisation.chroma_scale;
  // Both tap rows are filled even when they are the same row, so the blends below can index [0]
  // and [1] alike.
  for (int r = 0; r < 2; ++r) {
    const std::uint32_t cy = plan.chroma_rows[r];
    const auto row = plan.image->row(plan.subsampling.vertical ? 2 * cy : cy);
    for (std::uint32_t c = window.first_column; c <= last; ++c) {
      const YuvPixel& pixel = row[horizontal ? 2 * c : c];
      window.cb[r][c - window.first_column] = normalise_sample(pixel.cb, offset, scale);
      window.cr[r][c - window.first_column] = normalise_sample(pixel.cr, offset, scale);
    }
  }
}

// The chroma of the chunk's pixels, blended as `interpolate_chroma` blends them.
void interpolate_chunk(const RowPlan& plan, std::uint32_t x_first, std::uint32_t count,
                       float* cb, float* cr) {
  // The window is filled once per chunk, then indexed by each pixel's taps minus first_column.
  ChromaWindow window;
  fill_window(plan, x_first, x_first + count - 1, window);
  const std::uint32_t base = window.first_column;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t x = x_first + i;
    // Centre siting blends the pixel's own column with one neighbour over the two rows. Other
    // sitings blend two columns using the horizontal fraction and the row fraction from plan_row.
    if (plan.centre) {
      const CentreTaps h = centre_taps(x, plan.subsampling.horizontal, plan.chroma_width);
      const std::uint32_t own = h.own - base;
      const std::uint32_t side = h.neighbour - base;
      cb[i] = centre_blend(window.cb[0][own], window.cb[0][side], window.cb[1][own], window.cb[1][side]);
      cr[i] = centre_blend(window.cr[0][own], window.cr[0][side], window.cr[1][own], window.cr[1][side]);
    } else {
      const LinearTaps h = linear_taps(x, plan.subsampling.horizontal, plan.chroma_width, plan.offset.x);
      const std::uint32_t a = h.first - base;
      const std::uint32_t b = h.second - base;
      const float fy = plan.row_fraction;
      cb[i] = linear_blend(window.cb[0][a], window.cb[0][b], window.cb[1][a], window.cb[1][b], h.fraction, fy);
      cr[i] = linear_blend(window.cr[0][a], window.cr[0][b], window.cr[1][a], window.cr[1][b], h.fraction, fy);
    }
  }
}

// Converting a chunk under one compile-time matrix keeps the matrix choice out of the per-pixel
// loop.
template <YuvMatrix matrix>
void chunk_codes(const RowPlan& plan, const float* luma, const float* cb, const float* cr,
                 std::span<RgbSamples> out) {
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = pixel_codes<matrix>(*plan.conversion, luma[i], cb[i], cr[i], plan.maximum);
}

// Converts out.size() pixels of row plan.y starting at x_first. That size must not exceed kChunk,
// because luma, cb and cr are fixed stack arrays of that length.
void convert_chunk(const RowPlan& plan, std::uint32_t x_first, std::span<RgbSamples> out) {
  const auto count = static_cast<std::uint32_t>(out.size());
  const YuvNormalisation& n = plan.normalisation;
  const auto row = plan.image->row(plan.y).subspan(x_first, count);
  float luma[kChunk];
  for (std::uint32_t i = 0; i < count; ++i) luma[i] = normalise_sample(row[i].y, n.luma_offset, n.luma_scale);
  // Monochrome images have no chroma to read, so each luma code is repeated for red, green and
  // blue.
  if (plan.image->chroma_layout == ChromaLayout::Monochrome) {
    const auto top = static_cast<std::uint16_t>(plan.maximum);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint16_t code = to_code(luma[i], plan.maximum);
      out[i] = {code, code, code, top};
    }
    return;
  }
  float cb[kChunk];
  float cr[kChunk];
  // Centred chroma on an unsubsampled image sits on the pixel itself, so each pixel's own Cb and
  // Cr are used without blending.
  if (plan.centre && !plan.subsampling.horizontal && !plan.subsampling.vertical) {
    for (std::uint32_t i = 0; i < count; ++i) {
      cb[i] = normalise_sample(row[i].cb, n.chroma_offset, n.chroma_scale);
      cr[i] = normalise_sample(row[i].cr, n.chroma_offset, n.chroma_scale);
    }
  } else {
    interpolate_chunk(plan, x_first, count, cb, cr);
  }
  switch (plan.conversion->matrix) {
    case YuvMatrix::Identity: return chunk_codes<YuvMatrix::Identity>(plan, luma, cb, cr, out);
    case YuvMatrix::YCgCo: return chunk_codes<YuvMatrix::YCgCo>(plan, luma, cb, cr, out);
    case YuvMatrix::LumaWeights: return chunk_codes<YuvMatrix::LumaWeights>(plan, luma, cb, cr, out);
  }
}

}  // namespace

// Depths 8, 10 and 12 map to slots 0, 1 and 2; any other depth stops on the invariant instead of
// indexing outside the array.
const YuvNormalisation& YuvConversion::normalisation(std::uint8_t bit_depth) const {
  require_invariant(bit_depth == 8 || bit_depth == 10 || bit_depth == 12,
                    "YUV bit depth other than 8, 10 or 12");
  return normalisations[(bit_depth - 8) / 2];
}

// Builds the conversion from the code points and fails where the layout or range cannot carry the
// matrix. Identity needs monochrome or 4:4:4 chroma, since its chroma planes hold red and blue per
// pixel, and YCgCo needs the full-range flag.
Result<YuvConversion> yuv_matrix_coefficients(const ColorCodePoints& code_points,
                                              ChromaLayout chroma_layout) {
  YuvConversion conversion;
  conversion.code_points = code_points;
  const std::uint16_t code = code_points.matrix_coefficients;
  if (code == kIdentityMatrix) {
    if (chroma_layout != ChromaLayout::Monochrome && chroma_layout != ChromaLayout::Yuv444)
      return fail(kUnsupportedAvifYuvMatrix);
    conversion.matrix = YuvMatrix::Identity;
  } else if (code == kYCgCoMatrix) {
    if (!code_points.full_range_flag) return fail(kUnsupportedAvifYuvMatrix);
    conversion.matrix = YuvMatrix::YCgCo;
  } else {
    // Weighted matrices precompute their factors; for kr 0.299 and kb 0.114 this gives cr_to_red
    // 1.402, cb_to_blue 1.772 and green_divisor 0.587.
    const LumaWeights weights = TRY(luma_weights(code));
    conversion.kr = weights.kr;
    conversion.kb = weights.kb;
    conversion.cr_to_red = 2.0f * (1.0f - weights.kr);
    conversion.cb_to_blue = 2.0f * (1.0f - weights.kb);
    conversion.cb_to_green = weights.kb * (1.0f - weights.kb);
    conversion.cr_to_green = weights.kr * (1.0f - weights.kr);
    conversion.green_divisor = 1.0f - weights.kr - weights.kb;
  }
  // Normalisation depends on the range flag, the depth and whether the matrix is identity. All
  // three depths are filled so that normalisation() can serve any supported image depth later.
  const bool identity = conversion.matrix == YuvMatrix::Identity;
  for (std::uint8_t depth : {8, 10, 12})
    conversion.normalisations[(depth - 8) / 2] =
        yuv_normalisation(code_points.full_range_flag, depth, identity);
  return conversion;
}

// Converts one pixel by calling interpolate_chroma for each chroma channel, whereas yuv_row_to_rgb
// fills one chroma window per chunk.
RgbSamples yuv_sample_to_rgb(const YuvConversion& conversion, const YuvImage& image,
                             std::uint32_t x, std::uint32_t y, std::uint8_t output_depth) {
  require_invariant(x < image.width && y < image.height, "YUV pixel outside the image");
  const YuvNormalisation& normalisation = conversion.normalisation(image.bit_depth);
  const float maximum = code_maximum(output_depth);
  const float luma = luma_at(image, normalisation, x, y);
  if (image.chroma_layout == ChromaLayout::Monochrome) {
    const std::uint16_t code = to_code(luma, maximum);
    return {code, code, code, static_cast<std::uint16_t>(maximum)};
  }
  const float cb = interpolate_chroma(image, x, y, ChromaChannel::Cb, normalisation);
  const float cr = interpolate_chroma(image, x, y, ChromaChannel::Cr, normalisation);
  return codes_for(conversion, luma, cb, cr, maximum);
}

// Keeps the source precision: output codes share the image's 8, 10 or 12-bit range.
RgbSamples yuv_sample_to_rgb_same_depth(const YuvConversion& conversion, const YuvImage& image,
                                        std::uint32_t x, std::uint32_t y) {
  return yuv_sample_to_rgb(conversion, image, x, y, image.bit_depth);
}

// Converts out.size() pixels of row y starting at x_begin; the precondition allows an empty span
// with x_begin equal to the width.
void yuv_row_to_rgb(const YuvConversion& conversion, const YuvImage& image, std::uint32_t y,
                    std::uint32_t x_begin, std::uint8_t output_depth, std::span<RgbSamples> out) {
  require_invariant(y < image.height && x_begin <= image.width &&
                        out.size() <= image.width - x_begin,
                    "YUV row outside the image");
  const RowPlan plan = plan_row(conversion, image, y, output_depth);
  // Chunks of kChunk pixels keep every stack array in range; for example, 150 pixels become chunks
  // of 64, 64 and 22.
  for (std::size_t done = 0; done < out.size(); done += kChunk) {
    const std::size_t count = std::min<std::size_t>(kChunk, out.size() - done);
    convert_chunk(plan, x_begin + static_cast<std::uint32_t>(done), out.subspan(done, count));
  }
}

}  // namespace quib
