/*
 * Declares the parser for one movie track, with the messages it fails with and its sample limit.
 * SequenceTrack comes in through image_sequence.h. image_sequence.cpp calls parse_sequence_track
 * on each `trak` payload with the whole file, so sample offsets resolve against it.
 */
#pragma once

#include <optional>
#include <span>

#include "layer-photo/photo/heif/sequence/image_sequence.h"

namespace quib {

inline constexpr char kInvalidAvifTrackHeaderVersion[] = "Invalid AVIF track header version";
// Messages that end in "require a still-image export" mark content that parses but would not show
// as one frame unchanged: a non-identity matrix, edits, or display scaling.
inline constexpr char kAvifTrackTransformations[] = "AVIF track transformations require a still-image export";
inline constexpr char kInvalidAvifTrackHandler[] = "Invalid AVIF track handler";
// Covers the edit list's structure: version, flags and entry count. kAvifSequenceEdits covers a
// start other than zero or a rate other than unit.
inline constexpr char kUnsupportedAvifEditList[] = "Unsupported AVIF sequence edit list";
inline constexpr char kAvifSequenceEdits[] = "AVIF sequence edits require a still-image export";
inline constexpr char kUnsupportedAvifSampleDescriptions[] = "Unsupported AVIF sample descriptions";
inline constexpr char kMissingAvifSampleEntry[] = "Missing AVIF sample entry";
inline constexpr char kUnsupportedAvifSampleEntry[] = "Unsupported AVIF sample entry";
inline constexpr char kUnsupportedAvifTrackDataReference[] = "Unsupported AVIF track data reference";
inline constexpr char kAvifTrackDisplayScaling[] = "AVIF track display scaling requires a still-image export";
inline constexpr char kInconsistentAvifTrackExtent[] = "Inconsistent AVIF track extent";
inline constexpr char kDuplicateAvifTrackReference[] = "Duplicate AVIF track reference";
inline constexpr char kUnsupportedAvifAuxiliaryTrack[] = "Unsupported AVIF auxiliary track";
inline constexpr char kUnsupportedAvifSampleSizes[] = "Unsupported AVIF sample sizes";
// Used both for a count outside 1 to kMaxAvifTrackSamples and for a size table whose length does
// not match the count.
inline constexpr char kInvalidAvifSampleCount[] = "Invalid AVIF sample count";
inline constexpr char kEmptyAvifSample[] = "Empty AVIF sample";
inline constexpr char kMissingAvifSampleChunk[] = "Missing AVIF sample chunk";
inline constexpr char kMissingAvifSampleChunkMap[] = "Missing AVIF sample chunk map";
inline constexpr char kInvalidAvifSampleChunkMap[] = "Invalid AVIF sample chunk map";
// The `stts` sample counts summed past 32 bits.
inline constexpr char kAvifTimingCountOverflow[] = "AVIF timing count overflow";
inline constexpr char kAvifSampleTimingMismatch[] = "AVIF sample timing count mismatch";
// Raised when `stss` is empty or does not list sample 1 first.
inline constexpr char kFirstAvifSampleNotSync[] = "First AVIF sample is not independently decodable";
inline constexpr char kAvifSampleSizeOverflow[] = "AVIF sample size overflow";
// The first sample ends beyond the file's bytes.
inline constexpr char kTruncatedAvifSequenceSample[] = "Truncated AVIF sequence sample";

// The most samples a track may describe.
inline constexpr std::uint32_t kMaxAvifTrackSamples = 4096;

// One `trak` payload: the used track, or none for a disabled track or one that is neither
// a picture nor an auxiliary track. `file` holds the samples.
Result<std::optional<SequenceTrack>> parse_sequence_track(std::span<const std::uint8_t> trak,
                                                          std::span<const std::uint8_t> file);

}  // namespace quib
