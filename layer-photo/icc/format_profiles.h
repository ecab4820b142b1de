#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "layer-core/base/result.h"
#include "layer-core/color/colorimetry.h"
#include "layer-core/color/matrix3.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// Turns the colour data of formats that carry no ICC profile into an embedded profile
// (built, encoded with its fixed date and zero ID, and wrapped as byte content) or into a
// named working space.

inline constexpr char kHdrHeifNeedsSdrConversion[] =
    "HDR HEIF/AVIF needs an explicit SDR conversion before import";

struct FloatChromaticity {
  float x = 0.0f;
  float y = 0.0f;
};

// The chromaticities of an nclx colour box's colour primaries.
struct NclxChromaticities {
  FloatChromaticity red;
  FloatChromaticity green;
  FloatChromaticity blue;
  FloatChromaticity white;
};

// The profile of an nclx colour box; the transfer characteristics use ITU-T H.273 codes.
Result<ContentRef> nclx_to_profile(const NclxChromaticities& chromaticities,
                                   std::uint16_t transfer_characteristics);

// The XYZ endpoints of a calibrated BMP's red, green and blue.
struct BmpEndpoints {
  Vector3 red;
  Vector3 green;
  Vector3 blue;
};

// The xy chromaticity of one calibrated BMP colorant.
Result<Chromaticity> check_bmp_colorants(const Vector3& xyz);

// The profile of a calibrated BMP; `gammas` are red, green and blue.
Result<ContentRef> bmp_calibrated_profile(const BmpEndpoints& endpoints, const Vector3& gammas);

// The code points of a PNG cICP chunk.
struct PngCicp {
  std::uint8_t color_primaries = 0;
  std::uint8_t transfer_characteristics = 0;
  std::uint8_t matrix_coefficients = 0;
  bool full_range = false;
};

// What the PNG decoder read of a file's colour chunks.
struct PngColorChunks {
  std::optional<PngCicp> cicp;
  std::optional<std::span<const std::uint8_t>> iccp_profile;
  bool srgb = false;
  // gAMA: gamma × 100000.
  std::optional<std::uint32_t> gamma;
  // cHRM × 100000: white x, y, red x, y, green x, y, blue x, y.
  std::optional<std::array<std::uint32_t, 8>> chromaticities;
  std::uint8_t color_type = 0;
};

// The colour-space part of a PNG's colour description.
struct PngColorResult {
  std::optional<ContentRef> icc_profile;
  WorkingSpace working_space = WorkingSpace::Srgb;
  // Set only when the PNG carries no colour information at all.
  bool profile_assumed = false;
};

Result<PngColorResult> png_color_to_profile(const PngColorChunks& chunks);

}  // namespace quib
