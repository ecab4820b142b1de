#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/box/four_cc.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-core/base/result.h"
#include "layer-core/base/cancel_flag.h"

namespace quib {

inline constexpr char kDuplicateAvifFileType[] = "Duplicate AVIF file type";
inline constexpr char kInvalidAvifBrands[] = "Invalid AVIF brands";
inline constexpr char kNotAnAvifImage[] = "Not an AVIF image";
inline constexpr char kDuplicateAvifMetadata[] = "Duplicate AVIF metadata";
inline constexpr char kDuplicateAvifMovie[] = "Duplicate AVIF movie";
inline constexpr char kMissingAvifFileType[] = "Missing AVIF file type";
inline constexpr char kMissingAvifPrimaryImage[] = "Missing AVIF primary image";

// Whether the major brand or any of the compatible brands (4 bytes each) is a HEIF brand.
bool is_heif_brand(const FourCc& major_brand, std::span<const std::uint8_t> compatible_brands);

// Parses a whole HEIF or AVIF file: the top-level boxes, then the meta box, charging every
// list to a metadata budget of `budget_bytes`. The container borrows `file`.
Result<HeifContainer> parse_heif_top_level(std::span<const std::uint8_t> file,
                                           std::uint64_t budget_bytes, const CancelFlag& cancel);

}  // namespace quib
