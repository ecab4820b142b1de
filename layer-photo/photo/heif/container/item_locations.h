/*
 * Declares the `iloc` parser and its error texts: an unsupported version, a field width other than
 * 0, 4 or 8, an item count the bytes cannot hold, a construction method or data reference outside
 * what is read, an empty or oversized extent list, and a non-zero extent index.
 */
#pragma once

#include <span>

#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kUnsupportedAvifLocationVersion[] = "Unsupported AVIF location version";
inline constexpr char kInvalidAvifLocationFieldSize[] = "Invalid AVIF location field size";
inline constexpr char kTruncatedAvifLocations[] = "Truncated AVIF locations";
inline constexpr char kUnsupportedAvifItemDataReference[] = "Unsupported AVIF item data reference";
inline constexpr char kInvalidAvifItemExtents[] = "Invalid AVIF item extents";
inline constexpr char kUnsupportedAvifExtentIndex[] = "Unsupported AVIF extent index";

// Reads `iloc` (versions 0 to 2) into the container's item locations.
Status parse_item_locations(HeifContainer& container, std::span<const std::uint8_t> payload,
                            AvifMetadataBudget& budget);

}  // namespace quib
