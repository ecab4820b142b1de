/*
 * Encodes document values as package JSON: pixel sizes, domains, points, colors, color settings,
 * blend and color mode names, and SDR rendition settings. Values equal to their defaults are left
 * out: an sRGB space, U8 depth, and SDR settings matching a default-built rendition. Zero sizes,
 * non-finite points and colors or renditions rejected by their checks fail.
 */
#include "layer-core/package/value_forms.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace quib {
namespace {

// Entries are picked by the numeric value of SampleFormat, so their order must follow that
// enumeration; kColorModeNames does the same for ColorMode.
constexpr std::array<std::string_view, 4> kSampleFormatNames = {"u8", "u16", "f16", "f32"};
constexpr std::array<std::string_view, 3> kColorModeNames = {"full_color", "grayscale",
                                                             "two_tone"};

PackageJson name_text(std::string_view name) { return PackageJson::text(std::string(name)); }

PackageJson float_array(std::initializer_list<float> values) {
  PackageJson::Array array;
  for (float value : values)
    array.push_back(PackageJson::floating(value));
  return PackageJson::array(std::move(array));
}

}  // namespace

// Both sides must be nonzero; a size of 1920 by 1080 becomes [1920, 1080].
Result<PackageJson> encode_pixel_size(Extent size) {
  if (size.width == 0 || size.height == 0)
    return fail("Pixel size must be positive");
  return PackageJson::array(
      {PackageJson::unsigned_integer(size.width), PackageJson::unsigned_integer(size.height)});
}

Result<PackageJson> encode_domain(Extent size) {
  return PackageJson::object({{"size", TRY(encode_pixel_size(size))}});
}

// A NaN or infinite coordinate fails; otherwise the point becomes [x, y].
Result<PackageJson> encode_point(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y))
    return fail("Expected finite F32 values");
  return float_array({x, y});
}

Result<PackageJson> encode_color_value(const RgbColor& color) {
  TRY(check_color_value(color));
  PackageJson value = PackageJson::object();
  // With a linear RGB triple, "linear_rgba" takes the triple plus the alpha from rgba[3].
  // Otherwise "rgba" takes all four rgba values.
  if (color.linear_rgb) {
    const auto& linear = *color.linear_rgb;
    value.insert("linear_rgba", float_array({linear[0], linear[1], linear[2], color.rgba[3]}));
  } else {
    value.insert("rgba", float_array({color.rgba[0], color.rgba[1], color.rgba[2], color.rgba[3]}));
  }
  // "space" is written only when it is not sRGB, so sRGB is the implied default.
  if (color.space != WorkingSpace::Srgb)
    value.insert("space", name_text(working_space_name(color.space)));
  return value;
}

PackageJson encode_color_settings(WorkingSpace space, SampleFormat depth) {
  PackageJson settings = PackageJson::object();
  if (space != WorkingSpace::Srgb)
    settings.insert("space", name_text(working_space_name(space)));
  if (depth != SampleFormat::U8)
    settings.insert("depth", name_text(kSampleFormatNames[static_cast<std::size_t>(depth)]));
  return settings;
}

PackageJson blend_mode_name(BlendMode mode) {
  return name_text(kBlendModeNames[static_cast<std::size_t>(mode)]);
}

PackageJson color_mode_name(ColorMode mode) {
  return name_text(kColorModeNames[static_cast<std::size_t>(mode)]);
}

Result<PackageJson> encode_sdr_rendition(const SdrRendition& rendition) {
  TRY(check_sdr_rendition(rendition));
  constexpr SdrRendition kDefaults;
  const std::array<std::tuple<std::string_view, float, float>, 5> settings = {{
      {"exposure", rendition.exposure, kDefaults.exposure},
      {"contrast", rendition.contrast, kDefaults.contrast},
      {"headroom", rendition.headroom, kDefaults.headroom},
      {"highlight_color", rendition.highlight_color, kDefaults.highlight_color},
      {"balance", rendition.balance, kDefaults.balance},
  }};
  PackageJson value = PackageJson::object();
  // Settings are compared by bit pattern rather than with ==. A stored -0.0 therefore differs from
  // a default of 0.0 and is written. Only settings that differ from a default-built rendition
  // appear.
  for (const auto& [name, setting, default_setting] : settings)
    if (std::bit_cast<std::uint32_t>(setting) != std::bit_cast<std::uint32_t>(default_setting))
      value.insert(std::string(name), PackageJson::floating(setting));
  return value;
}

}  // namespace quib
