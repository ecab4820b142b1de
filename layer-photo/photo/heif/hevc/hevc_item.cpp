/*
 * Decodes an HEVC-coded HEIF image item into a YuvImage. The item's properties are checked first,
 * then the stream is measured and its memory cost estimated against the budget before it is
 * assembled and decoded. The decoder receives only what the estimate leaves. The decoded still is
 * checked against the item's extent, `pixi` and 4:2:0 plane sizes, then its planes are expanded
 * into one sample set per pixel. Parameter sets come from a cache that the caller passes in.
 */
#include "layer-photo/photo/heif/hevc/hevc_item.h"

#include <variant>

#include "layer-photo/photo/heif/hevc/hevc_still.h"
#include "layer-photo/photo/import_limits.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// These constants feed hevc_item_estimate: a fixed overhead, a cost per pixel, a cost per copy of
// the stream, and a cost per unit.
constexpr std::uint64_t kHvccAllowance = 1'536;
constexpr std::uint64_t kEstimateBytesPerPixel = 8;
constexpr std::uint64_t kEstimateStreamCopies = 6;
constexpr std::uint64_t kEstimateBytesPerUnit = 128;
constexpr std::uint64_t kEstimateFixedBytes = 1'048'576;

Status check_item_properties(const ItemProperties& properties, std::uint64_t budget) {
  if (!properties.spatial_extent) return fail(kMissingHeifSpatialExtent);
  const SpatialExtent extent = *properties.spatial_extent;
  if (extent.width == 0 || extent.height == 0 || extent.width > kMaxHevcItemSide || extent.height > kMaxHevcItemSide)
    return fail(kDimensionLimitExceeded);
  if (properties.av1_config) return fail(kHeifItemHasAv1Config);
  if (!properties.hevc_config) return fail(kMissingHeifHevcConfig);
  // The add saturates so that a huge hvcC record cannot wrap past the budget check.
  if (saturating_add<std::uint64_t>(properties.hevc_config->size(), kHvccAllowance) > budget)
    return fail(kHevcConfigOverBudget);
  return {};
}

// Builds the item's stream within the budget and decodes its picture.
Result<HevcStill> decode_stream(std::span<const std::uint8_t> payload, const ItemProperties& properties,
                                std::uint64_t budget, const CancelFlag& cancel, HevcParameterSetCache& parameter_sets) {
  const std::span<const std::uint8_t> record = *properties.hevc_config;
  const HevcParameterSets& sets = *TRY(parameter_sets.parameter_sets(record));
  const HevcStreamSize size = TRY(measure_hevc_item(sets.config(), payload, cancel));
  const SpatialExtent extent = *properties.spatial_extent;
  // The estimate is checked before the stream is assembled, so an oversized stream is refused
  // before it is copied.
  const std::uint64_t estimate = hevc_item_estimate(record.size(), extent, size);
  if (estimate > budget) return fail(kHevcOverBudget);
  const std::vector<std::uint8_t> stream = TRY(assemble_hevc_payload(sets.config(), payload, size, cancel));
  // The subtraction cannot underflow, because the estimate was just checked to be within the
  // budget.
  const hevc::DecoderConfig decoder_config{.memory_budget = budget - estimate,
                                           .expected_size = hevc::PictureSize{extent.width, extent.height},
                                           .require_still = true};
  return run_hevc_decoder(sets, stream, decoder_config, cancel);
}

std::size_t plane_length(const hevc::PixelData& plane) {
  return std::visit([](const auto& samples) { return samples.size(); }, plane);
}

Status check_still(const HevcStill& still, const ItemProperties& properties, bool alpha) {
  const SpatialExtent extent = *properties.spatial_extent;
  const std::optional<PixelInfo>& pixi = properties.pixel_info;
  if (still.picture.width != extent.width || still.picture.height != extent.height ||
      (pixi && pixi->bits_per_channel != still.bit_depth_luma))
    return fail(kHevcSamplesDisagree);
  // Three channels are always accepted; otherwise an alpha item must declare 1 and a colour item
  // 4.
  if (pixi && pixi->channels != 3 && pixi->channels != (alpha ? 1 : 4)) return fail(kHeifChannelsDisagree);
  // Chroma sides round up: a 5 × 3 image has 3 × 2 = 6 chroma samples per plane.
  const std::size_t chroma = std::size_t{(extent.width + 1) / 2} * ((extent.height + 1) / 2);
  if (plane_length(still.picture.y) != std::size_t{extent.width} * extent.height ||
      plane_length(still.picture.cb) != chroma || plane_length(still.picture.cr) != chroma)
    return fail(kIncompleteHevcPlanes);
  return {};
}

// Fills the image's samples from the planes, chroma repeated over its 2 × 2 block; every
// sample must stay within `maximum`, which is also the alpha.
template <typename Sample>
Status copy_planes(const std::vector<Sample>& y, const std::vector<Sample>& cb, const std::vector<Sample>& cr,
                   std::uint16_t maximum, YuvImage& image, const CancelFlag& cancel) {
  const std::size_t chroma_width = (std::size_t{image.width} + 1) / 2;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    TRY(check_cancelled(cancel));
    const Sample* luma = y.data() + std::size_t{row} * image.width;
    // Two rows in a row share one chroma row, and two columns share one chroma column through x /
    // 2.
    const Sample* blue = cb.data() + (row / 2) * chroma_width;
    const Sample* red = cr.data() + (row / 2) * chroma_width;
    unsigned largest = 0;
    YuvPixel* pixel = image.row(row).data();
    for (std::uint32_t x = 0; x < image.width; ++x) {
      pixel[x] = YuvPixel{luma[x], blue[x / 2], red[x / 2], maximum};
      // The samples are ORed together so that a single mask test per row catches any sample over
      // the precision.
      largest |= unsigned{luma[x]} | blue[x / 2] | red[x / 2];
    }
    // The maximum is 2^n − 1, so a sample above it sets a bit the maximum lacks.
    if ((largest & ~unsigned{maximum}) != 0) return fail(kHevcSampleOverPrecision);
  }
  return {};
}

Status copy_still(const HevcStill& still, YuvImage& image, const CancelFlag& cancel) {
  // For example, a 10-bit luma gives a maximum of 1023, which is also written as every pixel's
  // alpha.
  const std::uint16_t maximum = static_cast<std::uint16_t>((1u << still.bit_depth_luma) - 1);
  return std::visit(
      [&](const auto& y) -> Status {
        using Plane = std::decay_t<decltype(y)>;
        // The chroma planes must hold the same sample type as the luma plane; a mix is reported as
        // incomplete planes.
        const auto* cb = std::get_if<Plane>(&still.picture.cb);
        const auto* cr = std::get_if<Plane>(&still.picture.cr);
        if (cb == nullptr || cr == nullptr) return fail(kIncompleteHevcPlanes);
        return copy_planes(y, *cb, *cr, maximum, image, cancel);
      },
      still.picture.y);
}

ColorCodePoints stream_code_points(const hevc::VuiInfo& colour) {
  // A full-range flag above 1 drops all of the stream's colour data and keeps only matrix
  // coefficients 1.
  if (colour.video_full_range_flag > 1) return ColorCodePoints{.matrix_coefficients = 1};
  return ColorCodePoints{.colour_primaries = colour.colour_primaries,
                         .transfer_characteristics = colour.transfer_characteristics,
                         .matrix_coefficients = colour.matrix_coeffs,
                         .full_range_flag = colour.video_full_range_flag == 1};
}

}  // namespace

// Every step saturates, so the estimate stops at the top of the range instead of wrapping. For
// 4000 × 3000, 100 hvcC bytes, a 2,000,000-byte stream and 10 units: 100 + 1,048,576 + 96,000,000
// + 12,000,000 + 1,280 = 109,049,956.
std::uint64_t hevc_item_estimate(std::uint64_t hvcc_bytes, const SpatialExtent& extent, const HevcStreamSize& stream) {
  std::uint64_t estimate = saturating_add(hvcc_bytes, kEstimateFixedBytes);
  estimate = saturating_add(estimate, saturating_mul(kEstimateBytesPerPixel, std::uint64_t{extent.width} * extent.height));
  estimate = saturating_add(estimate, saturating_mul(kEstimateStreamCopies, stream.bytes));
  return saturating_add(estimate, saturating_mul(kEstimateBytesPerUnit, stream.units));
}

Result<YuvImage> decode_hevc_item(std::span<const std::uint8_t> payload, const ItemProperties& properties,
                                  const std::optional<ColorCodePoints>& code_points, bool alpha,
                                  std::uint64_t budget, const CancelFlag& cancel,
                                  HevcParameterSetCache& parameter_sets) {
  TRY(check_cancelled(cancel));
  TRY(check_item_properties(properties, budget));
  const HevcStill still = TRY(decode_stream(payload, properties, budget, cancel, parameter_sets));
  TRY(check_still(still, properties, alpha));
  YuvImage image = TRY(allocate_yuv_image(still.picture.width, still.picture.height, budget));
  TRY(copy_still(still, image, cancel));
  // Code points given by the caller take precedence over those in the stream's VUI.
  image.code_points = code_points.value_or(stream_code_points(still.colour));
  // An alpha item is stored as monochrome, although copy_planes has still filled in its chroma.
  image.chroma_layout = alpha ? ChromaLayout::Monochrome : ChromaLayout::Yuv420;
  image.premultiplied = false;
  image.bit_depth = still.bit_depth_luma;
  image.chroma_sample_position = static_cast<ChromaSamplePosition>(still.chroma_sample_loc_type_top_field);
  return image;
}

}  // namespace quib
