#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-color/photo/avif_io/properties/item_properties.h"
#include "layer-color/photo/avif_io/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMissingAvifSpatialExtent[] = "Missing AVIF spatial extent";
inline constexpr char kAvifItemHasHevcConfig[] = "AVIF item has incompatible HEVC configuration";
inline constexpr char kMissingAvifAv1Config[] = "Missing AVIF AV1 configuration";
inline constexpr char kAvifPrecisionDisagrees[] = "AVIF precision disagrees with its AV1 data";
inline constexpr char kAvifAlphaNotMonochrome[] = "AVIF alpha must be monochrome";
inline constexpr char kAvifChannelCountDisagrees[] = "AVIF channel count disagrees with its AV1 data";

// Decodes one AV1 image (an `av01` item or the first sample of an AV1 track) into a
// `YuvImage` at its `ispe` size. `code_points`, when given, replace those of the coded stream;
// an alpha image must be monochrome.
Result<YuvImage> decode_av1_item(std::span<const std::uint8_t> payload,
                                 const ItemProperties& properties,
                                 const std::optional<ColorCodePoints>& code_points, bool alpha,
                                 std::uint64_t budget, const CancelFlag& cancel);

}  // namespace quib
