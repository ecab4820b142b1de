#pragma once

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "layer-photo/icc/tone_curve.h"
#include "layer-core/base/result.h"
#include "layer-core/color/matrix3.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// The data colour spaces the reader distinguishes.
enum class IccDataSpace : std::uint8_t { Rgb, Gray, Cmyk, Other };

// The red, green and blue colorants (XYZ, adapted to D50), in this order.
using Colorants = std::array<Vector3, 3>;

struct EngineProfileRelease {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};

// An ICC profile held by the colour engine, with the parts the reader reads and writes.
// A profile opened from bytes keeps them shared, so that a copy reopens them unchanged.
class IccProfile {
 public:
  // Opens whole profile bytes with the engine; the white point is the header's illuminant.
  static Result<IccProfile> open(SharedBytes bytes);
  // The engine's complete RGB profile that every built profile starts from.
  static IccProfile srgb_template();

  // An independent profile that can be changed without touching this one.
  Result<IccProfile> copy() const;

  IccDataSpace color_space() const;
  bool connection_space_is_xyz() const;
  // Input, display, output and colour-space classes; not device links, abstract or named colours.
  bool is_image_device_class() const;

  // A missing colorant reads as not-a-number components.
  Colorants colorants() const;
  Vector3 white_point() const { return white_point_; }
  std::optional<Vector3> media_white_point() const;
  // The media white point when present, else the white point.
  Vector3 media_white() const;
  std::optional<Matrix3> chromatic_adaptation() const;
  // The red (0), green (1) or blue (2) tone curve, or null when missing or unreadable.
  const cmsToneCurve* rgb_curve(std::size_t channel) const;
  bool has_rgb_curves() const;
  // Any of the six device and connection-space lookup tables.
  bool has_lookup_tables() const;
  // Any of the three device-to-connection-space tables.
  bool has_device_to_connection_tables() const;
  // RGB over an XYZ connection space with three tone curves and no lookup tables.
  bool is_matrix_shaper() const;

  Status set_colorants(const Colorants& colorants);
  void set_white_point(const Vector3& white) { white_point_ = white; }
  Status set_media_white_point(const Vector3& white);
  Status set_chromatic_adaptation(const Matrix3& adaptation);
  Status set_rgb_curve(std::size_t channel, const ToneCurve& curve);
  Status set_rgb_curves(const ToneCurve& curve);
  // Makes a gray profile: the gray colour space, `curve` as gray tone curve, no RGB curves.
  Status make_gray(const ToneCurve& curve);
  // Replaces the description by the single text with language "en" and country "US".
  Status set_description(std::string_view text);
  Status remove_tag(cmsTagSignature tag);

  cmsHPROFILE handle() const { return profile_.get(); }

 private:
  IccProfile(cmsHPROFILE profile, const Vector3& white, SharedBytes original)
      : profile_(profile), white_point_(white), original_(std::move(original)) {}
  static Result<IccProfile> open_with_white(const SharedBytes& bytes, const Vector3& white);
  Status write_tag(cmsTagSignature tag, const void* data);

  std::unique_ptr<void, EngineProfileRelease> profile_;
  Vector3 white_point_;
  // The bytes the profile was opened from, until it is changed.
  SharedBytes original_;
};

}  // namespace quib
