#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/hevc/hevc_item_stream.h"
#include "layer-photo/photo/heif/hevc/hevc_parameter_sets.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kMissingHeifSpatialExtent[] = "Missing HEIF spatial extent";
inline constexpr char kHeifItemHasAv1Config[] = "HEIF item has incompatible AV1 configuration";
inline constexpr char kMissingHeifHevcConfig[] = "Missing HEIF HEVC configuration";
inline constexpr char kHevcConfigOverBudget[] = "HEVC configuration exceeds the codec memory budget";
inline constexpr char kHevcOverBudget[] = "HEVC exceeds the codec memory budget";
inline constexpr char kHevcSamplesDisagree[] = "HEVC samples disagree with HEIF spatial extent or precision";
inline constexpr char kHeifChannelsDisagree[] = "HEIF channels disagree with HEVC samples";
inline constexpr char kIncompleteHevcPlanes[] = "Incomplete HEVC decoded planes";
inline constexpr char kHevcSampleOverPrecision[] = "HEVC sample exceeds its declared precision";

// The largest side of an HEVC item.
inline constexpr std::uint32_t kMaxHevcItemSide = 32'768;

// What decoding an item is expected to take before the decoder's own share: the `hvcC`
// record, 8 bytes a pixel for the YuvImage, six times the stream for the stream and its
// copies, 128 bytes a unit and 1 MiB.
std::uint64_t hevc_item_estimate(std::uint64_t hvcc_bytes, const SpatialExtent& extent, const HevcStreamSize& stream);

// Decodes one `hvc1` item into a YuvImage at its `ispe` size: the payload's length-prefixed
// units behind the `hvcC` parameter sets become one Annex-B stream for the HEVC decoder, which
// gets what `budget` leaves after the estimate. `code_points`, when given, replace the
// stream's; an alpha image keeps only its luma. The `hvcC` record's parameter sets are taken
// from `parameter_sets`, which prepares each record once for the items that share it.
Result<YuvImage> decode_hevc_item(std::span<const std::uint8_t> payload, const ItemProperties& properties,
                                  const std::optional<ColorCodePoints>& code_points, bool alpha,
                                  std::uint64_t budget, const CancelFlag& cancel,
                                  HevcParameterSetCache& parameter_sets);

}  // namespace quib
