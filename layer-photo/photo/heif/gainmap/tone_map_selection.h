#pragma once

#include <cstdint>
#include <optional>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/gainmap/gain_map_metadata.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidAvifToneMapDerivation[] = "Invalid AVIF tone-map derivation";
inline constexpr char kUnsupportedAvifAlternativeGroup[] = "Unsupported AVIF alternative group";
inline constexpr char kInvalidAvifAlternativeCount[] = "Invalid AVIF alternative count";
inline constexpr char kDuplicateAvifAlternativeMembership[] = "Duplicate AVIF alternative membership";
inline constexpr char kInvalidAvifToneMapMetadata[] = "Invalid AVIF tone-map metadata";
inline constexpr char kUnsupportedPrimaryToneMapVersion[] = "Unsupported primary AVIF tone-map version";
inline constexpr char kAmbiguousAvifHdrAlternatives[] = "Ambiguous AVIF HDR alternatives";

// The most entities one alternative group may list.
inline constexpr std::uint32_t kMaxAlternativeEntities = 4096;
// The most bytes a tone-map payload may have.
inline constexpr std::uint64_t kMaxToneMapPayload = 65536;

// The tone map that offers an HDR rendition of the primary image.
struct ToneMapSelection {
  std::uint32_t base_item = 0;
  std::uint32_t gain_map_item = 0;
  std::uint32_t tone_map_item = 0;
  GainMapMetadata metadata;
};

// The one `tmap` that applies to the primary item (`primary_id`, 0 without one): the primary
// itself, or one its alternative group prefers to it; none when no tone map applies.
Result<std::optional<ToneMapSelection>> parse_alternative_groups(const HeifContainer& container,
                                                                 std::uint32_t primary_id, std::uint64_t budget,
                                                                 const CancelFlag& cancel);

}  // namespace quib
