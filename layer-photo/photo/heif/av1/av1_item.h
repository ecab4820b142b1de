#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/av1/av1_still.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMissingAvifSpatialExtent[] = "Missing AVIF spatial extent";
inline constexpr char kAvifItemHasHevcConfig[] = "AVIF item has incompatible HEVC configuration";
inline constexpr char kMissingAvifAv1Config[] = "Missing AVIF AV1 configuration";
inline constexpr char kAvifPrecisionDisagrees[] = "AVIF precision disagrees with its AV1 data";
inline constexpr char kAvifAlphaNotMonochrome[] = "AVIF alpha must be monochrome";
inline constexpr char kAvifChannelCountDisagrees[] = "AVIF channel count disagrees with its AV1 data";

// An AV1 image as its decoder holds it, and every field of its `YuvImage` but the samples
// (none).
struct Av1ItemPicture {
  Av1StillPicture still;
  YuvImage shape;
};

// Decodes one AV1 image as `decode_av1_item` does, its `YuvImage` charged to `budget` but not
// made: the rows are copied out of the decoder's planes with `copy_av1_rows`.
Result<Av1ItemPicture> decode_av1_item_picture(std::span<const std::uint8_t> payload,
                                               const ItemProperties& properties,
                                               const std::optional<ColorCodePoints>& code_points, bool alpha,
                                               std::uint64_t budget, const CancelFlag& cancel,
                                               Av1HeaderCache& headers);

// Copies `rows.height` rows of the picture from `first_row` on into the samples of `rows`, an
// image as wide as the picture: Y, Cb and Cr (chroma repeated over its block), alpha opaque.
Status copy_av1_rows(const Av1ItemPicture& picture, std::uint32_t first_row, YuvImage& rows,
                     const CancelFlag& cancel);

// Decodes one AV1 image (an `av01` item or the first sample of an AV1 track) into a
// `YuvImage` at its `ispe` size. `code_points`, when given, replace those of the coded stream;
// an alpha image must be monochrome. The walk of the `av1C` record's configOBUs and the parse
// of each sequence header are taken from `headers`, which makes them once for the images that
// share them.
Result<YuvImage> decode_av1_item(std::span<const std::uint8_t> payload,
                                 const ItemProperties& properties,
                                 const std::optional<ColorCodePoints>& code_points, bool alpha,
                                 std::uint64_t budget, const CancelFlag& cancel, Av1HeaderCache& headers);

}  // namespace quib
