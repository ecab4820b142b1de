#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

// The most bytes an Exif item may have.
inline constexpr std::uint64_t kMaxExifItemBytes = 16777216;

// The Exif bytes of an Exif item, from the TIFF header on: the item starts with a 4-byte
// offset to that header, counted from the end of the offset.
Result<std::span<const std::uint8_t>> exif_item_payload(std::span<const std::uint8_t> item);

// The resolution given by the Exif items of an image track's own meta box (the last one
// wins), or none without such a box, such items or a complete resolution. `container`
// supplies the file bytes; the meta box is charged to a budget of `budget_bytes`.
Result<std::optional<ImageResolution>> read_exif_item(
    std::optional<std::span<const std::uint8_t>> meta_payload, const HeifContainer& container,
    std::uint64_t budget_bytes, const CancelFlag& cancel);

}  // namespace quib
