/*
 * Parses one `trak` box into a SequenceTrack and accepts only what can be shown as one still
 * image: an identity matrix, no display scaling, edits that start at media time zero at unit rate,
 * one `av01` sample entry, and a first sample that is a sync sample. parse_sequence_track descends
 * trak, mdia, minf, stbl through required_sequence_box. It returns none early for a disabled track
 * or for a handler other than `pict` or `auxv`. locate_first_sample reads `stsz` first, because
 * its sample count bounds the chunk map and must equal the timing total. Only the first sample is
 * located, at the first chunk's offset.
 */
#include "layer-photo/photo/heif/sequence/sequence_track.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/sequence/sequence_boxes.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// Compared word by word with the nine matrix words of `tkhd`. Any other matrix fails as a
// transformation.
constexpr std::array<std::uint32_t, 9> kIdentityTransformMatrix = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
constexpr std::uint32_t kUnitRate = 0x00010000;
// The whole `auxi` payload an alpha track must carry: four zero bytes of version and flags, the
// URN, and its terminating zero. The explicit length keeps the embedded zeros.
constexpr std::string_view kAlphaAuxiliary("\0\0\0\0urn:mpeg:mpegB:cicp:systems:auxiliary:alpha\0", 48);

struct TrackHeader {
  bool enabled = false;
  std::uint32_t track_id = 0;
  // 16.16 fixed point.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height are whole pixels. `children` holds the boxes that follow the entry's fixed
// fields.
struct SampleEntry {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::span<const std::uint8_t> children;
};

struct TrackReferences {
  std::optional<std::uint32_t> premultiplied_by;
  std::optional<std::uint32_t> alpha_of;
};

// Version 1 widens the two times and the duration to 64 bits, hence the 16 and 8 byte skips
// instead of 8 and 4. Bit 0 of the flags marks the track enabled.
Result<TrackHeader> parse_track_header(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  const FullBoxHeader header = TRY(read_full_box_header(reader));
  if (header.version > 1) return fail(kInvalidAvifTrackHeaderVersion);
  const bool wide = header.version == 1;
  TRY(reader.skip(wide ? 16 : 8));
  TrackHeader track{.enabled = (header.flags & 1) != 0, .track_id = TRY(reader.u32_be())};
  // Skips a reserved word, the duration, and the 16 bytes that precede the matrix.
  TRY(reader.skip(4 + (wide ? 8 : 4) + 16));
  for (const std::uint32_t expected : kIdentityTransformMatrix) {
    if (TRY(reader.u32_be()) != expected) return fail(kAvifTrackTransformations);
  }
  track.width = TRY(reader.u32_be());
  track.height = TRY(reader.u32_be());
  // Bytes left over after the height fail.
  TRY(expect_end(reader));
  return track;
}

// Requires a zero version-and-flags word and skips one word before the handler type. The rest of
// `hdlr` is not read.
Result<FourCc> handler_type(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  if (TRY(reader.u32_be()) != 0) return fail(kInvalidAvifTrackHandler);
  TRY(reader.skip(4));
  return four_cc_at(TRY(reader.take(4)));
}

// Accepts exactly one edit entry, with version at most 1 and flags 0 or 1. The segment duration is
// skipped, so only media time and rate decide the result.
Status check_edit_list(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  const FullBoxHeader header = TRY(read_full_box_header(reader));
  if (header.version > 1 || header.flags > 1 || TRY(reader.u32_be()) != 1) return fail(kUnsupportedAvifEditList);
  const bool wide = header.version == 1;
  TRY(reader.skip(wide ? 8 : 4));
  // In version 0, an empty edit stores media time 0xFFFFFFFF. That value is nonzero, so it fails
  // as an edit.
  const std::uint64_t media_time = wide ? TRY(reader.u64_be()) : TRY(reader.u32_be());
  if (media_time != 0 || TRY(reader.u32_be()) != kUnitRate) return fail(kAvifSequenceEdits);
  return expect_end(reader);
}

// The entry must be a single `av01` with nothing after it. Inside the entry come 6 reserved bytes,
// a data reference index that must be 1, 16 bytes before width and height, and 50 more fixed
// bytes. The rest are child boxes.
Result<SampleEntry> parse_sample_description(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  if (TRY(reader.u32_be()) != 0 || TRY(reader.u32_be()) != 1) return fail(kUnsupportedAvifSampleDescriptions);
  BoxCursor cursor(reader.take_rest());
  const std::optional<HeifBox> entry = TRY(next_box(cursor));
  if (!entry) return fail(kMissingAvifSampleEntry);
  if (entry->type != four_cc("av01") || TRY(next_box(cursor))) return fail(kUnsupportedAvifSampleEntry);
  ByteReader fields = metadata_reader(entry->payload);
  TRY(fields.skip(6));
  if (TRY(fields.u16_be()) != 1) return fail(kUnsupportedAvifTrackDataReference);
  TRY(fields.skip(16));
  SampleEntry sample_entry;
  sample_entry.width = TRY(fields.u16_be());
  sample_entry.height = TRY(fields.u16_be());
  TRY(fields.skip(50));
  sample_entry.children = fields.take_rest();
  return sample_entry;
}

Result<ItemProperties> sample_entry_properties(const TrackHeader& header, const SampleEntry& entry) {
  // A 1920x1080 entry needs header sizes 0x07800000 and 0x04380000. A 0x0 header means unspecified
  // and passes.
  const bool unscaled = header.width == std::uint32_t{entry.width} << 16 && header.height == std::uint32_t{entry.height} << 16;
  if (!(header.width == 0 && header.height == 0) && !unscaled) return fail(kAvifTrackDisplayScaling);
  ItemProperties properties = TRY(parse_sample_entry_properties(entry.children));
  const SpatialExtent extent{entry.width, entry.height};
  // An extent among the children must agree. The entry's size is then stored either way, so every
  // track has an extent.
  if (properties.spatial_extent && (properties.spatial_extent->width != extent.width ||
                                    properties.spatial_extent->height != extent.height)) {
    return fail(kInconsistentAvifTrackExtent);
  }
  properties.spatial_extent = extent;
  return properties;
}

Result<std::uint32_t> single_track_id(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  const std::uint32_t id = TRY(reader.u32_be());
  // A reference box that names more than one track fails.
  TRY(expect_end(reader));
  return id;
}

Result<TrackReferences> parse_track_references(std::optional<std::span<const std::uint8_t>> tref) {
  TrackReferences references;
  if (!tref) return references;
  BoxCursor cursor(*tref);
  // `prem` and `auxl` may each appear once. Other reference types are skipped unread.
  while (const std::optional<HeifBox> box = TRY(next_box(cursor))) {
    std::optional<std::uint32_t>* target = box->type == four_cc("prem")   ? &references.premultiplied_by
                                           : box->type == four_cc("auxl") ? &references.alpha_of
                                                                           : nullptr;
    if (target == nullptr) continue;
    if (*target) return fail(kDuplicateAvifTrackReference);
    *target = TRY(single_track_id(box->payload));
  }
  return references;
}

Status check_alpha_auxiliary(std::span<const std::uint8_t> sample_entry_children) {
  const std::span<const std::uint8_t> auxi = TRY(required_sequence_box(sample_entry_children, four_cc("auxi")));
  // ranges::equal also compares lengths, so a longer or shorter `auxi` payload fails.
  if (!std::ranges::equal(auxi, kAlphaAuxiliary, [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
    return fail(kUnsupportedAvifAuxiliaryTrack);
  }
  return {};
}

// stsz: the first sample's size.
Result<std::uint32_t> first_sample_size(std::span<const std::uint8_t> payload, std::uint32_t& sample_count) {
  // Needs a zero version-and-flags word. sample_count is written before any range check, and
  // callers use it only if this returns a value.
  ByteReader reader = metadata_reader(payload);
  if (TRY(reader.u32_be()) != 0) return fail(kUnsupportedAvifSampleSizes);
  const std::uint32_t sample_size = TRY(reader.u32_be());
  sample_count = TRY(reader.u32_be());
  // A constant sample_size means no table follows. Otherwise each sample has a 4-byte size, so 10
  // samples need exactly 40 bytes.
  const std::uint64_t table_bytes = sample_size == 0 ? std::uint64_t{sample_count} * 4 : 0;
  if (sample_count < 1 || sample_count > kMaxAvifTrackSamples || reader.remaining() != table_bytes) {
    return fail(kInvalidAvifSampleCount);
  }
  const std::uint32_t first = sample_size != 0 ? sample_size : TRY(reader.u32_be());
  // This holds whether the zero comes from the constant size or from the first table entry.
  if (first == 0) return fail(kEmptyAvifSample);
  return first;
}

Result<std::uint64_t> entry_at(const SampleTable& table, std::uint32_t entry_size, std::uint32_t index) {
  // index must be below table.count. Each caller checks the count before reading index 0.
  ByteReader reader = metadata_reader(table.entries.subspan(std::size_t{index} * entry_size, entry_size));
  return entry_size == 8 ? reader.u64_be() : TRY(reader.u32_be());
}

// stco, or co64 without it: the first chunk's offset and the number of chunks.
Result<SampleTable> chunk_offsets(std::span<const std::uint8_t> stbl, std::uint32_t& entry_size) {
  const auto stco = TRY(find_sequence_box(stbl, four_cc("stco"), false));
  // 4 for `stco` and 8 for `co64`. When both boxes exist, `stco` wins and `co64` is never read.
  entry_size = stco ? 4 : 8;
  const SampleTable table =
      TRY(sample_table_entries(stco ? *stco : TRY(required_sequence_box(stbl, four_cc("co64"))), entry_size));
  if (table.count == 0) return fail(kMissingAvifSampleChunk);
  return table;
}

Status check_chunk_map(std::span<const std::uint8_t> payload, std::uint32_t chunk_count, std::uint32_t sample_count) {
  // Entries are 12 bytes each. For example, entries (1,5,1) and (3,2,1) pass with 4 chunks and 10
  // samples. A first entry that starts at chunk 2 fails.
  const SampleTable table = TRY(sample_table_entries(payload, 12));
  if (table.count == 0) return fail(kMissingAvifSampleChunkMap);
  ByteReader reader = metadata_reader(table.entries);
  std::uint32_t previous_first_chunk = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    const std::uint32_t first_chunk = TRY(reader.u32_be());
    const std::uint32_t samples_per_chunk = TRY(reader.u32_be());
    const std::uint32_t description = TRY(reader.u32_be());
    const bool ordered = i == 0 ? first_chunk == 1 : first_chunk > previous_first_chunk;
    if (!ordered || first_chunk > chunk_count || samples_per_chunk < 1 || samples_per_chunk > sample_count ||
        description != 1) {
      return fail(kInvalidAvifSampleChunkMap);
    }
    previous_first_chunk = first_chunk;
  }
  return {};
}

Status check_timing(std::span<const std::uint8_t> payload, std::uint32_t sample_count) {
  const SampleTable table = TRY(sample_table_entries(payload, 8));
  ByteReader reader = metadata_reader(table.entries);
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < table.count; ++i) {
    // The deltas are skipped. Entries (3,x) and (2,y) total 5, and checked_add stops a total
    // beyond 32 bits.
    const std::optional<std::uint32_t> sum = checked_add(total, TRY(reader.u32_be()));
    if (!sum) return fail(kAvifTimingCountOverflow);
    total = *sum;
    TRY(reader.skip(4));
  }
  // An empty `stts` totals 0, so it always fails, because sample_count is at least 1.
  if (total != sample_count) return fail(kAvifSampleTimingMismatch);
  return {};
}

Status check_first_sync_sample(std::optional<std::span<const std::uint8_t>> stss) {
  // Without `stss`, every sample counts as sync. When it is present, its first listed sample must
  // be sample 1.
  if (!stss) return {};
  const SampleTable table = TRY(sample_table_entries(*stss, 4));
  if (table.count == 0 || TRY(entry_at(table, 4, 0)) != 1) return fail(kFirstAvifSampleNotSync);
  return {};
}

Result<std::span<const std::uint8_t>> locate_first_sample(std::span<const std::uint8_t> stbl,
                                                          std::span<const std::uint8_t> file) {
  std::uint32_t sample_count = 0;
  // `stsz` must come first: its sample count feeds the chunk map and timing checks.
  const std::uint32_t size = TRY(first_sample_size(TRY(required_sequence_box(stbl, four_cc("stsz"))), sample_count));
  std::uint32_t offset_size = 0;
  const SampleTable chunks = TRY(chunk_offsets(stbl, offset_size));
  TRY(check_chunk_map(TRY(required_sequence_box(stbl, four_cc("stsc"))), chunks.count, sample_count));
  TRY(check_timing(TRY(required_sequence_box(stbl, four_cc("stts"))), sample_count));
  TRY(check_first_sync_sample(TRY(find_sequence_box(stbl, four_cc("stss"), false))));
  const std::uint64_t offset = TRY(entry_at(chunks, offset_size, 0));
  // Offsets are absolute in `file`. With offset 1000 and size 200, the file must hold at least
  // 1200 bytes.
  const std::optional<std::uint64_t> end = checked_add<std::uint64_t>(offset, size);
  if (!end) return fail(kAvifSampleSizeOverflow);
  if (*end > file.size()) return fail(kTruncatedAvifSequenceSample);
  return file.subspan(static_cast<std::size_t>(offset), size);
}

// Disabled tracks and other handlers are ignored rather than treated as errors.
bool is_used(const TrackHeader& header, const FourCc& handler) {
  return header.enabled && (handler == four_cc("pict") || handler == four_cc("auxv"));
}

}  // namespace

Result<std::optional<SequenceTrack>> parse_sequence_track(std::span<const std::uint8_t> trak,
                                                          std::span<const std::uint8_t> file) {
  const TrackHeader header = TRY(parse_track_header(TRY(required_sequence_box(trak, four_cc("tkhd")))));
  const std::span<const std::uint8_t> mdia = TRY(required_sequence_box(trak, four_cc("mdia")));
  const FourCc handler = TRY(handler_type(TRY(required_sequence_box(mdia, four_cc("hdlr")))));
  // Unused tracks return before their edits, sample entry or tables are read, so malformed tables
  // in them go unchecked.
  if (!is_used(header, handler)) return std::nullopt;
  // `edts` is optional, but when present it must hold an `elst`.
  if (const auto edts = TRY(find_sequence_box(trak, four_cc("edts"), false))) {
    TRY(check_edit_list(TRY(required_sequence_box(*edts, four_cc("elst")))));
  }
  const std::span<const std::uint8_t> minf = TRY(required_sequence_box(mdia, four_cc("minf")));
  const std::span<const std::uint8_t> stbl = TRY(required_sequence_box(minf, four_cc("stbl")));
  const SampleEntry entry = TRY(parse_sample_description(TRY(required_sequence_box(stbl, four_cc("stsd")))));
  SequenceTrack track;
  track.properties = TRY(sample_entry_properties(header, entry));
  track.track_id = header.track_id;
  const TrackReferences references = TRY(parse_track_references(TRY(find_sequence_box(trak, four_cc("tref"), false))));
  track.premultiplied_by = references.premultiplied_by;
  track.alpha_of = references.alpha_of;
  // An `auxl` reference alone marks the track as alpha, and such a track must carry the alpha
  // `auxi`. The handler type does not decide this.
  if (track.alpha_of) {
    TRY(check_alpha_auxiliary(entry.children));
    track.alpha = true;
  }
  track.first_sample = TRY(locate_first_sample(stbl, file));
  track.metadata = TRY(find_sequence_box(trak, four_cc("meta"), false));
  return track;
}

}  // namespace quib
