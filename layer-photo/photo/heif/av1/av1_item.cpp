/*
 * Turns an AV1 image into a YuvImage in two steps that share one decoded picture.
 * decode_av1_item_picture checks the item's properties, reserves the output image's cost from the
 * budget, decodes with the dav1d decoder and fills every field of the shape but its samples.
 * copy_av1_rows then copies any band of rows out of the decoder's planes. decode_av1_item runs
 * both over the whole height. The decoder session travels inside Av1ItemPicture, so the plane
 * pointers stay valid while the picture is kept.
 */
#include "layer-photo/photo/heif/av1/av1_item.h"

#include "layer-photo/photo/heif/av1/dav1d_decoder.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// An `av1C` record has four fixed bytes before its configOBUs.
constexpr std::size_t kConfigObusOffset = 4;
constexpr std::uint8_t kHighBitdepth = 0x40;
constexpr std::uint8_t kTwelveBit = 0x20;

// Byte 2 of the record carries high_bitdepth (0x40) and twelve_bit (0x20). For example, 0x00 gives
// 8, 0x40 gives 10 and 0x60 gives 12.
std::uint8_t declared_precision(std::span<const std::uint8_t> av1_config) {
  const std::uint8_t flags = av1_config[2];
  if ((flags & kHighBitdepth) == 0) return 8;
  return (flags & kTwelveBit) != 0 ? 12 : 10;
}

// The precision declared in `av1C`, the decoded bits and any `pixi` precision must all agree. An
// alpha picture must be monochrome (layout 0). `pixi` must count 1 channel for layout 0 and 3
// otherwise; for example, a 4:2:0 picture with a 3-channel `pixi` passes.
Status check_picture_against_properties(const Av1Picture& picture, const ItemProperties& properties,
                                        bool alpha) {
  const std::uint8_t precision = declared_precision(*properties.av1_config);
  const std::optional<PixelInfo>& pixi = properties.pixel_info;
  if (precision != picture.bits_per_component || (pixi && pixi->bits_per_channel != precision)) {
    return fail(kAvifPrecisionDisagrees);
  }
  if (alpha && picture.layout != 0) return fail(kAvifAlphaNotMonochrome);
  if (pixi && pixi->channels != (picture.layout == 0 ? 1 : 3)) return fail(kAvifChannelCountDisagrees);
  return {};
}

// Sample `x` of a plane row: one byte, or a 16-bit little-endian word.
template <typename Sample>
std::uint16_t sample_at(const std::uint8_t* row, std::uint32_t x) {
  if constexpr (sizeof(Sample) == 1) {
    return row[x];
  } else {
    // Low byte first: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
  }
}

// Copies row y of the planes into the image's pixels, chroma repeated over its block.
template <typename Sample>
void copy_row(const Av1Picture& picture, std::uint32_t y, std::uint16_t opaque, std::span<YuvPixel> row) {
  // Strides may be negative, so the row offset is computed as a signed ptrdiff_t product.
  const std::uint8_t* luma = picture.planes[0] + static_cast<std::ptrdiff_t>(y) * picture.strides[0];
  for (std::uint32_t x = 0; x < row.size(); ++x) {
    row[x].y = sample_at<Sample>(luma, x);
    row[x].alpha = opaque;
  }
  if (picture.layout == 0) return;
  // Only 4:2:0 halves the chroma rows: luma row 5 reads chroma row 2. 4:2:2 and 4:4:4 read the
  // same row.
  const std::uint32_t cy = picture.layout == 1 ? y >> 1 : y;
  // Both chroma planes use strides[1], because the picture carries only two strides.
  const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(cy) * picture.strides[1];
  const std::uint8_t* cb = picture.planes[1] + offset;
  const std::uint8_t* cr = picture.planes[2] + offset;
  // 4:2:0 and 4:2:2 halve the columns, so luma column 7 reads chroma column 3.
  const unsigned shift = picture.layout == 3 ? 0 : 1;
  for (std::uint32_t x = 0; x < row.size(); ++x) {
    row[x].cb = sample_at<Sample>(cb, x >> shift);
    row[x].cr = sample_at<Sample>(cr, x >> shift);
  }
}

}  // namespace

// The spatial extent and AV1 configuration must be present and no HEVC configuration given,
// checked in that order. The decoder gets only what remains of `budget` after the full YuvImage's
// cost.
Result<Av1ItemPicture> decode_av1_item_picture(std::span<const std::uint8_t> payload,
                                               const ItemProperties& properties,
                                               const std::optional<ColorCodePoints>& code_points, bool alpha,
                                               std::uint64_t budget, const CancelFlag& cancel,
                                               Av1HeaderCache& headers) {
  if (!properties.spatial_extent) return fail(kMissingAvifSpatialExtent);
  if (properties.hevc_config) return fail(kAvifItemHasHevcConfig);
  if (!properties.av1_config) return fail(kMissingAvifAv1Config);
  const SpatialExtent extent = *properties.spatial_extent;
  const std::uint64_t decoder_budget = TRY(budget_after_yuv_image(extent.width, extent.height, budget));
  Av1StillPicture still =
      TRY(decode_av1_still(payload, properties.av1_config->subspan(kConfigObusOffset), extent.width,
                           extent.height, decoder_budget, cancel, dav1d_decoder(), headers));
  TRY(check_picture_against_properties(still.picture, properties, alpha));
  YuvImage shape;
  // Code points given by the caller replace those signalled in the decoded stream.
  shape.code_points = code_points.value_or(still.code_points);
  shape.width = extent.width;
  shape.height = extent.height;
  shape.chroma_layout = static_cast<ChromaLayout>(still.picture.layout);
  shape.bit_depth = static_cast<std::uint8_t>(still.picture.bits_per_component);
  shape.chroma_sample_position = ChromaSamplePosition::Center;
  shape.premultiplied = false;
  return Av1ItemPicture{.still = std::move(still), .shape = std::move(shape)};
}

Status copy_av1_rows(const Av1ItemPicture& picture, std::uint32_t first_row, YuvImage& rows,
                     const CancelFlag& cancel) {
  const Av1Picture& planes = picture.still.picture;
  // first_row is checked against the height first, so the subtraction after it cannot wrap.
  require_invariant(rows.width == picture.shape.width && first_row <= picture.shape.height &&
                        rows.height <= picture.shape.height - first_row,
                    "AV1 rows outside the picture");
  // Alpha is the largest value for the depth: 255 at 8 bits, 1023 at 10 and 4095 at 12.
  const std::uint16_t opaque = static_cast<std::uint16_t>((1u << planes.bits_per_component) - 1);
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    // Cancellation is checked before every row, so a large copy can be stopped partway.
    TRY(check_cancelled(cancel));
    if (planes.bits_per_component == 8) {
      copy_row<std::uint8_t>(planes, first_row + y, opaque, rows.row(y));
    } else {
      copy_row<std::uint16_t>(planes, first_row + y, opaque, rows.row(y));
    }
  }
  return {};
}

Result<YuvImage> decode_av1_item(std::span<const std::uint8_t> payload,
                                 const ItemProperties& properties,
                                 const std::optional<ColorCodePoints>& code_points, bool alpha,
                                 std::uint64_t budget, const CancelFlag& cancel, Av1HeaderCache& headers) {
  Av1ItemPicture picture =
      TRY(decode_av1_item_picture(payload, properties, code_points, alpha, budget, cancel, headers));
  // The image is allocated at the extent's size, the cost decode_av1_item_picture set aside within
  // `budget`.
  YuvImage image = TRY(allocate_yuv_image(picture.shape.width, picture.shape.height, budget));
  TRY(copy_av1_rows(picture, 0, image, cancel));
  // Only the samples move over; the shape already holds every other field.
  picture.shape.samples = std::move(image.samples);
  return std::move(picture.shape);
}

}  // namespace quib
