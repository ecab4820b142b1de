/*
 * Declares the `iinf` parser and the fixed error texts it fails with: an unsupported box version,
 * too few bytes for the stated entries, a stray or extra child box, an unsupported `infe` version
 * or flags, and an item name without a NUL.
 */
#pragma once

#include <span>

#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kUnsupportedAvifItemInfoVersion[] = "Unsupported AVIF item info version";
inline constexpr char kTruncatedAvifItemInfo[] = "Truncated AVIF item info";
inline constexpr char kInvalidAvifItemInfo[] = "Invalid AVIF item info";
inline constexpr char kUnsupportedAvifItemInfo[] = "Unsupported AVIF item info";
inline constexpr char kInvalidAvifItemName[] = "Invalid AVIF item name";

// Reads `iinf` and its `infe` entries into the container's item infos.
Status parse_item_infos(HeifContainer& container, std::span<const std::uint8_t> payload,
                        AvifMetadataBudget& budget);

}  // namespace quib
