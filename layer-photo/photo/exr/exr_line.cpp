/*
 * Converts decoded OpenEXR scanlines of float channels into rows of straight-alpha floats scaled
 * to a 203 cd/m² reference white. convert_exr_line reads each pixel from the planar line with
 * exr_channel_sample, reorders the channels to R, G, B, A and passes the pixel to convert_pixel,
 * which checks it, unpremultiplies and rescales it, then checks it again.
 */
#include "layer-photo/photo/exr/exr_line.h"

#include <array>
#include <cstring>

#include "layer-core/base/invariant.h"
#include "layer-core/color/hdr_samples.h"

namespace quib {
namespace {

constexpr double kReferenceWhite = 203.0;

struct Pixel {
  float r, g, b, a;
};

Status check_pixel(const Pixel& pixel) {
  return check_hdr_pixel(SampleFormat::F32, pixel.r, pixel.g, pixel.b, pixel.a);
}

float straight(float colour, float alpha, float white_luminance) {
  // Computed in double: colour 0.5 at alpha 0.5 with white 406 becomes 0.5 / 0.5 × 406 / 203 =
  // 2.0.
  return static_cast<float>(static_cast<double>(colour) / alpha * white_luminance / kReferenceWhite);
}

Result<Pixel> convert_pixel(Pixel pixel, float white_luminance) {
  TRY(check_pixel(pixel));
  // Alpha zero cannot be divided by, so only black is accepted there and kept as it is.
  if (pixel.a == 0.0f) {
    if (pixel.r != 0.0f || pixel.g != 0.0f || pixel.b != 0.0f) return fail(kExrZeroAlphaEmission);
    return Pixel{0.0f, 0.0f, 0.0f, pixel.a};
  }
  Pixel converted{straight(pixel.r, pixel.a, white_luminance), straight(pixel.g, pixel.a, white_luminance),
                  straight(pixel.b, pixel.a, white_luminance), pixel.a};
  TRY(check_pixel(converted));
  return converted;
}

}  // namespace

float exr_channel_sample(std::span<const std::uint8_t> line, std::uint32_t width, std::uint32_t x, unsigned c) {
  float value;
  // Channels are planar, each width floats long: at width 4, x 1, channel 2 the float is the
  // tenth, at byte 36.
  std::memcpy(&value, line.data() + (std::size_t{c} * width + x) * sizeof value, sizeof value);
  return value;
}

Status convert_exr_line(std::span<const std::uint8_t> line, std::uint32_t width, ChannelLayout layout,
                        float white_luminance, std::span<std::uint8_t> row) {
  bool alpha = layout == ChannelLayout::Rgba;
  std::size_t channels = alpha ? 4 : 3;
  require_invariant(line.size() >= channels * width * sizeof(float) && row.size() == channels * width * sizeof(float),
                    "OpenEXR line and row of different sizes");
  // The line holds channels in name order, so B comes first (after A when there is alpha) and R
  // last.
  unsigned red = alpha ? 3 : 2, green = alpha ? 2 : 1, blue = alpha ? 1 : 0;
  for (std::uint32_t x = 0; x < width; ++x) {
    Pixel pixel{exr_channel_sample(line, width, x, red), exr_channel_sample(line, width, x, green),
                exr_channel_sample(line, width, x, blue), alpha ? exr_channel_sample(line, width, x, 0) : 1.0f};
    Pixel converted = TRY(convert_pixel(pixel, white_luminance));
    std::array<float, 4> out = {converted.r, converted.g, converted.b, converted.a};
    std::memcpy(row.data() + x * channels * sizeof(float), out.data(), channels * sizeof(float));
  }
  return {};
}

}  // namespace quib
