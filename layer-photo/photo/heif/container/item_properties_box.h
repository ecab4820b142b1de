#pragma once

#include <span>

#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kDuplicateAvifPropertyStore[] = "Duplicate AVIF property store";
inline constexpr char kUnsupportedAvifAssociationVersion[] =
    "Unsupported AVIF property association version";
inline constexpr char kInvalidAvifAssociationCount[] = "Invalid AVIF association count";
inline constexpr char kTruncatedAvifAssociations[] = "Truncated AVIF associations";

// Reads `iprp`: the property store `ipco` (its children kept as they are) and every `ipma`.
Status parse_item_properties_box(HeifContainer& container, std::span<const std::uint8_t> payload,
                                 AvifMetadataBudget& budget);

}  // namespace quib
