#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kTooManyAvifTracks[] = "Too many AVIF image tracks";
inline constexpr char kMultipleAvifAlphaTracks[] = "Multiple AVIF alpha tracks";
inline constexpr char kAvifAlphaTrackDimensions[] = "AVIF alpha track dimensions disagree";
inline constexpr char kAvifAlphaTrackOverBudget[] = "AVIF alpha track exceeds the codec budget";

// The most tracks a movie may describe.
inline constexpr std::size_t kMaxAvifTracks = 32;

// One used track of a movie: an image track, or the alpha track of one.
struct SequenceTrack {
  bool alpha = false;
  // The track the `auxl` reference names.
  std::optional<std::uint32_t> alpha_of;
  // The track the `prem` reference names.
  std::optional<std::uint32_t> premultiplied_by;
  // The sample entry's properties; the spatial extent is the entry's size.
  ItemProperties properties;
  // The bytes of the first sample, in the file.
  std::span<const std::uint8_t> first_sample;
  // The payload of the track's own `meta` box.
  std::optional<std::span<const std::uint8_t>> metadata;
  std::uint32_t track_id = 0;
};

struct ImageSequence {
  SequenceTrack image;
  std::optional<SequenceTrack> alpha;
};

// The first image track of the movie and its alpha track; none without a movie or an image
// track. Every used track must be one a still import shows faithfully.
Result<std::optional<ImageSequence>> parse_sequence(const HeifContainer& container, const CancelFlag& cancel);

// The first frame, its alpha merged.
Result<YuvImage> decode_sequence_sample(const ImageSequence& sequence, std::uint64_t budget,
                                        const CancelFlag& cancel);

}  // namespace quib
