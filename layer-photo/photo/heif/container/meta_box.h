#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/box/metadata_budget.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"
#include "layer-core/base/cancel_flag.h"

namespace quib {

inline constexpr char kUnsupportedAvifMetaVersion[] = "Unsupported AVIF meta version";
inline constexpr char kDuplicateAvifMetadataBox[] = "Duplicate AVIF metadata box";
inline constexpr char kInvalidAvifHandler[] = "Invalid AVIF handler";
inline constexpr char kUnsupportedAvifMetadataHandler[] = "Unsupported AVIF metadata handler";
inline constexpr char kInvalidAvifPrimaryItem[] = "Invalid AVIF primary item";
inline constexpr char kDuplicateAvifItemRecords[] = "Duplicate AVIF item records";

// Fills the container's tables from a meta box payload.
Status parse_meta_box(HeifContainer& container, std::span<const std::uint8_t> payload,
                      AvifMetadataBudget& budget);

// Sorts the per-item tables by item id, refuses an id named twice in one of them, indexes the
// references and keeps the bytes charged for the metadata.
Status sort_item_records(HeifContainer& container, std::uint64_t bytes_charged);

// A container of one meta box found elsewhere than at the top level (an image track's),
// without brands or a movie; its items are stored in `file` or in its own `idat`.
Result<HeifContainer> parse_standalone_meta(std::span<const std::uint8_t> file,
                                            std::span<const std::uint8_t> payload,
                                            std::uint64_t budget_bytes, const CancelFlag& cancel);

}  // namespace quib
