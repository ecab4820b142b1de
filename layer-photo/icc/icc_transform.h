#pragma once

#include <memory>
#include <optional>

#include "layer-photo/icc/icc_profile.h"
#include "layer-photo/icc/matrix_shaper_converter.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kBlackPointCompensationUnavailable[] =
    "Black point compensation is unavailable. Disable it for this color conversion.";
inline constexpr char kUnsupportedIccSource[] =
    "Only RGB, grayscale and CMYK ICC sources are supported";

struct EngineTransformRelease {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using EngineTransform = std::unique_ptr<void, EngineTransformRelease>;

// The source pixel layout given to the engine: one gray channel, or four channels (RGB with
// alpha, or CMYK). The destination always has four channels.
enum class IccTransformForm : std::uint8_t { Gray, FourChannel };

// A conversion between two profiles: the reader's own matrix-shaper converter when both
// are matrix shapers, otherwise a transform of the engine.
struct IccTransform {
  EngineTransform engine;
  // Source to the source with sRGB curves; only with an engine transform.
  std::optional<MatrixShaperConverter> pre_converter;
  // Source to destination; present exactly when there is no engine transform.
  std::optional<MatrixShaperConverter> direct_converter;
  bool source_is_cmyk = false;
  bool destination_is_cmyk = false;
  bool alpha_carried = false;
};

Result<IccTransform> build_icc_transform(const IccProfile& source, const IccProfile& destination,
                                         bool black_point_compensation, RenderingIntent intent,
                                         IccTransformForm form);

}  // namespace quib
