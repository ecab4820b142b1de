#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/photo/heif/av1/av1_item.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/heif/yuv/color_code_points.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kCyclicAvifDerivation[] = "Cyclic or excessively nested AVIF derivation";
inline constexpr char kHeifAlphaWithoutAuxiliary[] = "HEIF declares alpha without an auxiliary image";
inline constexpr char kInvalidAvifIdentityDerivation[] = "Invalid AVIF identity derivation";
inline constexpr char kAvifIdentityExtentMismatch[] = "AVIF identity extent mismatch";
inline constexpr char kAvifToneMapNotAvailable[] = "AVIF tone-map integration is not yet available";
inline constexpr char kUnsupportedAvifItemType[] = "Unsupported AVIF image item type";
inline constexpr char kAvifTransformationsDisagree[] = "AVIF color and alpha transformations disagree";
inline constexpr char kAvifAlphaOverBudget[] = "AVIF alpha exceeds the codec budget";

// The most items that may be in decoding at once, the outermost included.
inline constexpr std::size_t kMaxDerivationDepth = 8;

// The ids of the items being decoded, outermost first; shared by one whole decode.
using DerivationChain = std::vector<std::uint32_t>;

// Decodes one image item, following grids and identity derivations, and attaches its alpha
// image unless `alpha` says it is itself one. `inherited` code points apply when the item has
// no `nclx` of its own. On return the chain is as the caller left it.
Result<YuvImage> decode_item(const HeifContainer& container, std::uint32_t item_id,
                             const std::optional<ColorCodePoints>& inherited, bool alpha,
                             DerivationChain& chain, std::uint64_t budget, const CancelFlag& cancel);

// What `decode_item` gives for an `av01` item without an alpha image, with the same checks
// and texts in the same order, but left in the decoder's planes; nothing for any other item,
// or when looking for its alpha image fails (`decode_item` then reports that in its place).
Result<std::optional<Av1ItemPicture>> decode_plain_av1_item(const HeifContainer& container, std::uint32_t item_id,
                                                            std::uint64_t budget, const CancelFlag& cancel);

}  // namespace quib
