#pragma once

#include <cstdint>
#include <optional>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMultipleAvifAlphaImages[] = "Multiple AVIF alpha images";
inline constexpr char kAvifAlphaDisagrees[] = "AVIF color and alpha geometry or precision disagree";

// Whether an `auxC` type names an alpha plane (the whole text, without its NUL).
bool is_alpha_auxiliary_type(std::span<const std::uint8_t> auxiliary_type);

// The item's one alpha auxiliary image, if it has one.
Result<std::optional<std::uint32_t>> find_alpha_item(const HeifContainer& container,
                                                     std::uint32_t item_id);

// Copies the luma of `alpha` into the alpha samples of `color`; both have the same size and
// bit depth.
Status check_alpha_agreement(YuvImage& color, const YuvImage& alpha, const CancelFlag& cancel);

// Equal clean aperture (fields as stored), rotation and mirror.
bool same_transformations(const ItemProperties& a, const ItemProperties& b);

}  // namespace quib
