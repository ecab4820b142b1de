/*
 * Converts a decoded AV1 YUV image into the rows of a displayed raster, applying the
 * clean-aperture crop and the item's rotation and mirroring through output_to_source_position.
 * build_avif_source writes interleaved gray-alpha or RGBA at 8 or 16 bits and undoes premultiplied
 * alpha. build_avif_hdr_source applies a gain map and writes four half floats per pixel. Both fill
 * one reused row buffer per output row, check for cancellation at every row, push each row to a
 * SourceBuilder and then finish it.
 */
#include "layer-color/photo/avif_io/avif_rows.h"

#include <algorithm>
#include <vector>

#include "layer-color/photo/avif_io/properties/clean_aperture.h"
#include "layer-color/photo/avif_io/yuv/yuv_conversion.h"
#include "layer-color/photo/avif_io/yuv/yuv_row_conversion.h"
#include "layer-color/photo/raster_finishing.h"
#include "layer-core/color/hdr_samples.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

// Writes shown pixels in the description's layout and sample size.
class RowWriter {
 public:
  RowWriter(std::span<std::uint8_t> row, bool gray, std::uint8_t bit_depth)
      : row_(row), gray_(gray), wide_(bit_depth != 8), max_((1u << bit_depth) - 1) {}

  void put(std::size_t x, const std::array<std::uint16_t, 4>& pixel) {
    // The gray layout stores gray and alpha; any other layout stores RGBA.
    const std::size_t channels = gray_ ? 2 : 4;
    // The byte offset of pixel x; RGBA at 10 bits puts x 3 at 3 × 4 × 2 = 24.
    std::size_t at = x * channels * (wide_ ? 2 : 1);
    const auto write = [&](std::uint32_t value) {
      if (!wide_) {
        row_[at++] = static_cast<std::uint8_t>(value);
        return;
      }
      // Samples above 8 bits are rescaled to the full 16-bit range and stored low byte first.
      const std::uint16_t wide = widen_to_16_bits(value, max_);
      row_[at++] = static_cast<std::uint8_t>(wide & 0xFF);
      row_[at++] = static_cast<std::uint8_t>(wide >> 8);
    };
    write(pixel[0]);
    if (!gray_) {
      write(pixel[1]);
      write(pixel[2]);
    }
    // Alpha comes last in both layouts; pixel[1] and pixel[2] are skipped for gray.
    write(pixel[3]);
  }

 private:
  std::span<std::uint8_t> row_;
  bool gray_;
  bool wide_;
  std::uint32_t max_;
};

bool keeps_orientation(const ItemProperties& properties) {
  return properties.rotation == 0 && !properties.mirror;
}

// The builder, the reused row buffer and the crop of one import's row loop.
struct ShownRows {
  SourceBuilder builder;
  std::vector<std::uint8_t> row;
  CleanApertureCrop crop;
};

Result<ShownRows> start_shown_rows(const YuvImage& image, const ItemProperties& properties, const ImageSize& shown,
                                   const ColorDescription& description, std::uint64_t bytes_per_pixel,
                                   std::uint64_t decoded_budget) {
  SourceBuilder builder = TRY(new_source_builder(shown.width, shown.height, description, decoded_budget));
  // One row of zeroed bytes, reused for every output row.
  std::vector<std::uint8_t> row = TRY(zeroed_buffer(std::uint64_t{shown.width} * bytes_per_pixel));
  const CleanApertureCrop crop = TRY(apply_clean_aperture(properties, image.width, image.height));
  return ShownRows{std::move(builder), std::move(row), crop};
}

}  // namespace

std::uint16_t widen_to_16_bits(std::uint32_t v, std::uint32_t max) {
  // Rounds v × 65535 / max to the nearest integer; with max 1023, 1023 maps to 65535 and 512 to
  // 32800.
  return static_cast<std::uint16_t>((v * 65535u + max / 2) / max);
}

Result<std::array<std::uint16_t, 4>> avif_output_pixel(const std::array<std::uint16_t, 4>& rgb_alpha,
                                                       bool premultiplied, std::uint32_t max) {
  std::array<std::uint16_t, 4> pixel = rgb_alpha;
  const std::uint32_t alpha = pixel[3];
  // An alpha above the precision's maximum fails the import.
  if (alpha > max) return fail(kAvifSampleExceedsPrecision);
  if (premultiplied) {
    for (std::size_t c = 0; c < 3; ++c) {
      // Undoes premultiplication with rounding and clamps to max; with max 255, colour 64 at alpha
      // 128 gives 128, and zero alpha gives black.
      pixel[c] = alpha == 0 ? 0 : static_cast<std::uint16_t>(std::min(max, (pixel[c] * max + alpha / 2) / alpha));
    }
  }
  return pixel;
}

Result<DecodedSource> build_avif_source(const YuvImage& image, const ItemProperties& properties,
                                        const ImageSize& shown, const ColorDescription& description,
                                        std::uint64_t decoded_budget, const CancelFlag& cancel) {
  const bool gray = description.layout == ChannelLayout::GrayAlpha;
  // RGBA at 10 bits takes 8 bytes per pixel, gray at 8 bits takes 2.
  const std::uint64_t bytes_per_pixel = (gray ? 2 : 4) * (image.bit_depth == 8 ? 1 : 2);
  ShownRows rows = TRY(start_shown_rows(image, properties, shown, description, bytes_per_pixel, decoded_budget));
  const CleanApertureCrop& crop = rows.crop;
  const YuvConversion conversion = TRY(yuv_matrix_coefficients(image.code_points, image.chroma_layout));
  const std::uint32_t max = (1u << image.bit_depth) - 1;
  // Empty unless the orientation is kept; whether it is empty chooses the row or per-pixel path
  // below.
  std::vector<RgbSamples> converted(keeps_orientation(properties) ? shown.width : 0);
  RowWriter writer(rows.row, gray, image.bit_depth);
  for (std::uint32_t y = 0; y < shown.height; ++y) {
    TRY(check_cancelled(cancel));
    // Converts the whole source row crop.y + y, starting at column crop.x, in one call.
    if (!converted.empty()) yuv_row_to_rgb(conversion, image, crop.y + y, crop.x, image.bit_depth, converted);
    for (std::uint32_t x = 0; x < shown.width; ++x) {
      const PixelPosition source = output_to_source_position(properties, crop, x, y);
      RgbSamples rgb = converted.empty() ? yuv_sample_to_rgb_same_depth(conversion, image, source.x, source.y)
                                         : converted[x];
      // Alpha is read from the source sample and replaces whatever the conversion produced.
      rgb[3] = image.row(source.y)[source.x].alpha;
      writer.put(x, TRY(avif_output_pixel(rgb, image.premultiplied, max)));
    }
    TRY(push_source_row(rows.builder, rows.row));
  }
  return finish_source(std::move(rows.builder));
}

Result<DecodedSource> build_avif_hdr_source(const YuvImage& image, const ItemProperties& properties,
                                            const ImageSize& shown, const DecodedGainMap& gain_map,
                                            const ColorDescription& description, std::uint64_t decoded_budget,
                                            const CancelFlag& cancel) {
  // Four 16-bit half floats.
  constexpr std::uint64_t kBytesPerPixel = 8;
  ShownRows rows = TRY(start_shown_rows(image, properties, shown, description, kBytesPerPixel, decoded_budget));
  const YuvConversion conversion = TRY(yuv_matrix_coefficients(image.code_points, image.chroma_layout));
  for (std::uint32_t y = 0; y < shown.height; ++y) {
    TRY(check_cancelled(cancel));
    for (std::uint32_t x = 0; x < shown.width; ++x) {
      const PixelPosition source = output_to_source_position(properties, rows.crop, x, y);
      const std::array<float, 4> pixel = TRY(apply_avif_gainmap(gain_map, image, conversion, source.x, source.y));
      const std::uint64_t halves = TRY(hdr_pixel_to_f16(pixel[0], pixel[1], pixel[2], pixel[3]));
      for (std::size_t byte = 0; byte < kBytesPerPixel; ++byte) {
        // Stores the packed halves low byte first.
        rows.row[x * kBytesPerPixel + byte] = static_cast<std::uint8_t>(halves >> (8 * byte));
      }
    }
    TRY(push_source_row(rows.builder, rows.row));
  }
  return finish_source(std::move(rows.builder));
}

}  // namespace quib
