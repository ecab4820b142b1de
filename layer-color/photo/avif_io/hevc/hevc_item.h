#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-color/photo/avif_io/properties/item_properties.h"
#include "layer-color/photo/avif_io/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kHevcImportNotAvailable[] = "HEIF (HEVC) import is not available yet";

// Decodes one `hvc1` item. HEVC decoding is not wired in yet: every call answers that HEIF
// (HEVC) import is not available.
Result<YuvImage> decode_hevc_item(std::span<const std::uint8_t> payload,
                                  const ItemProperties& properties,
                                  const std::optional<ColorCodePoints>& code_points, bool alpha,
                                  std::uint64_t budget, const CancelFlag& cancel);

}  // namespace quib
