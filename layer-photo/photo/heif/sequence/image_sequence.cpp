/*
 * Finds the image track and its optional alpha track in a movie box, then decodes the first frame
 * of each. parse_sequence gets the used tracks from parse_tracks, takes the first non-alpha one as
 * the image, and moves out the single alpha track whose `auxl` reference names it.
 * decode_sequence_sample decodes the image's first sample, then the alpha's with whatever budget
 * the image left, and both decodes share one Av1HeaderCache.
 */
#include "layer-photo/photo/heif/sequence/image_sequence.h"

#include <vector>

#include "layer-photo/photo/heif/av1/av1_item.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/items/alpha_item.h"
#include "layer-photo/photo/heif/sequence/sequence_track.h"

namespace quib {
namespace {

// Child boxes that are not `trak` are skipped, and tracks that parse_sequence_track declines are
// dropped without being counted.
Result<std::vector<SequenceTrack>> parse_tracks(std::span<const std::uint8_t> movie,
                                                std::span<const std::uint8_t> file, const CancelFlag& cancel) {
  std::vector<SequenceTrack> tracks;
  BoxCursor cursor(movie);
  while (!cursor.window().empty()) {
    TRY(check_cancelled(cancel));
    const std::optional<HeifBox> box = TRY(next_box(cursor));
    if (!box || box->type != four_cc("trak")) continue;
    // The limit is checked before parsing, so with 32 tracks already kept, any further `trak`
    // fails, even one that would have been dropped.
    if (tracks.size() == kMaxAvifTracks) return fail(kTooManyAvifTracks);
    if (std::optional<SequenceTrack> track = TRY(parse_sequence_track(box->payload, file))) {
      tracks.push_back(std::move(*track));
    }
  }
  return tracks;
}

// Moves the matching alpha track out of `tracks`, which leaves a moved-from element behind.
Result<std::optional<SequenceTrack>> alpha_track_of(const SequenceTrack& image, std::vector<SequenceTrack>& tracks) {
  std::optional<SequenceTrack> alpha;
  for (SequenceTrack& track : tracks) {
    if (!track.alpha || track.alpha_of != image.track_id) continue;
    // A second alpha track for the same image fails, even though the first one was already taken.
    if (alpha) return fail(kMultipleAvifAlphaTracks);
    alpha = std::move(track);
  }
  // sample_entry_properties sets the extent for every parsed track, so it is present here. A
  // 640x480 image with a 640x240 alpha track fails.
  const SpatialExtent& size = *image.properties.spatial_extent;
  if (alpha && (alpha->properties.spatial_extent->width != size.width ||
                alpha->properties.spatial_extent->height != size.height)) {
    return fail(kAvifAlphaTrackDimensions);
  }
  return alpha;
}

}  // namespace

Result<std::optional<ImageSequence>> parse_sequence(const HeifContainer& container, const CancelFlag& cancel) {
  if (!container.movie) return std::nullopt;
  std::vector<SequenceTrack> tracks = TRY(parse_tracks(*container.movie, container.file_bytes, cancel));
  // Tracks stay in file order. A movie holding only alpha tracks gives no sequence rather than an
  // error.
  const auto image = std::ranges::find(tracks, false, &SequenceTrack::alpha);
  if (image == tracks.end()) return std::nullopt;
  ImageSequence sequence;
  // The moved-from image element keeps `alpha` false, so the scan in alpha_track_of skips it.
  sequence.image = std::move(*image);
  sequence.alpha = TRY(alpha_track_of(sequence.image, tracks));
  return sequence;
}

Result<YuvImage> decode_sequence_sample(const ImageSequence& sequence, std::uint64_t budget,
                                        const CancelFlag& cancel) {
  const SequenceTrack& track = sequence.image;
  Av1HeaderCache headers;
  YuvImage image = TRY(decode_av1_item(track.first_sample, track.properties, track.properties.nclx, false, budget,
                                       cancel, headers));
  if (!sequence.alpha) return image;
  const std::uint64_t image_bytes = kYuvImageBytesPerPixel * image.pixel_count();
  // The image's bytes are charged first. For example, a budget of 10 000 000 and image_bytes of 6
  // 000 000 leave 4 000 000 for the alpha decode. This check also keeps the subtraction from
  // wrapping.
  if (image_bytes > budget) return fail(kAvifAlphaTrackOverBudget);
  const SequenceTrack& alpha_track = *sequence.alpha;
  const YuvImage alpha = TRY(decode_av1_item(alpha_track.first_sample, alpha_track.properties, std::nullopt, true,
                                             budget - image_bytes, cancel, headers));
  TRY(check_alpha_agreement(image, alpha, cancel));
  // The image counts as premultiplied only when its `prem` reference names this alpha track's id.
  image.premultiplied = track.premultiplied_by == alpha_track.track_id;
  return image;
}

}  // namespace quib
