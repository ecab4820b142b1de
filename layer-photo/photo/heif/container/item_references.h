#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kUnsupportedAvifReferenceVersion[] = "Unsupported AVIF reference version";
inline constexpr char kTruncatedAvifReferences[] = "Truncated AVIF references";
inline constexpr char kDuplicateAvifItemReferences[] = "Duplicate AVIF item references";

// Reads `iref`, appending one reference per child box whatever its type.
Status parse_item_references(HeifContainer& container, std::span<const std::uint8_t> payload,
                             AvifMetadataBudget& budget);

// The to-ids of the one reference of `type` from `from_id`; empty when there is none.
Result<std::span<const std::uint32_t>> single_reference(const HeifContainer& container,
                                                        std::uint32_t from_id, const FourCc& type);

}  // namespace quib
