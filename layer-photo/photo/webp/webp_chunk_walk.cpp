/*
 * Walks a WebP RIFF container once, validating as it goes, and records where its pictures, ICC,
 * Exif and XMP payloads lie. run checks the 12-byte header, then walk_chunks reads each top-level
 * chunk through webp_chunk_header and hands it to take_chunk. check_declarations finally matches
 * the VP8X flags against what was found. State lives in WebpWalk plus image_found_. VP8X is
 * accepted only before any picture or frame, and ANIM and ANMF only once VP8X has set the
 * animation flag.
 */
#include "layer-photo/photo/webp/webp_chunk_walk.h"

#include <algorithm>
#include <string_view>

#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::uint8_t kAnimationFlag = 0x02;
constexpr std::uint8_t kExifFlag = 0x08;
constexpr std::uint8_t kIccFlag = 0x20;
constexpr std::uint32_t kMetadataChunkLimit = 16777216;
constexpr std::uint32_t kXmpLimit = 67108864;
constexpr std::uint64_t kRiffHeaderBytes = 12;

bool is(const WebpChunkCode& code, std::string_view name) {
  return std::equal(code.begin(), code.end(), name.begin(), name.end(),
                    [](std::uint8_t byte, char letter) { return byte == static_cast<std::uint8_t>(letter); });
}

bool is_picture(const WebpChunkCode& code) { return is(code, "VP8 ") || is(code, "VP8L"); }

template <std::size_t N>
Result<std::array<std::uint8_t, N>> read_array(ImageStream& stream) {
  std::array<std::uint8_t, N> bytes;
  TRY(stream.read_exact(bytes));
  return bytes;
}

Result<WebpChunkCode> read_code(ByteReader& fields) {
  std::span<const std::uint8_t> bytes = TRY(fields.take(4));
  WebpChunkCode code;
  std::ranges::copy(bytes, code.begin());
  return code;
}

class ContainerWalk {
 public:
  ContainerWalk(ImageStream& stream, const ImportLimits& limits) : stream_(stream), limits_(limits) {}

  Result<WebpWalk> run() {
    std::array<std::uint8_t, 12> header = TRY(read_array<12>(stream_));
    ByteReader fields(header);
    WebpChunkCode riff = TRY(read_code(fields));
    std::uint64_t riff_size = TRY(fields.u32_le());
    WebpChunkCode webp = TRY(read_code(fields));
    if (!is(riff, "RIFF") || !is(webp, "WEBP")) return fail(kInvalidWebpSignature);
    // The RIFF size leaves out the 8 bytes of the "RIFF" code and the size field itself. A size of
    // 100 therefore ends the container at byte 108, which must lie within the stream.
    if (riff_size < kRiffHeaderBytes || riff_size + 8 > stream_.len()) return fail(kIncompleteWebpContainer);
    walk_.container_end = riff_size + 8;
    TRY(walk_chunks());
    TRY(check_declarations());
    return walk_;
  }

 private:
  // Each chunk from the current position to the container's end.
  Status walk_chunks() {
    // The stream is seeked before the end test, so the walk leaves it at the container's end.
    // Chunks with codes take_chunk does not name are stepped over through their next offset.
    for (std::uint64_t position = kRiffHeaderBytes;;) {
      TRY(stream_.seek_from_start(position));
      if (position >= walk_.container_end) return {};
      WebpChunkHeader chunk = TRY(webp_chunk_header(stream_, walk_.container_end));
      TRY(take_chunk(chunk));
      position = chunk.next;
    }
  }

  Status take_chunk(const WebpChunkHeader& chunk) {
    const WebpChunkCode& code = chunk.code;
    if (is(code, "VP8X")) return take_extended_header(chunk);
    if (is_picture(code)) return take_picture(chunk);
    if (is(code, "ANIM")) return take_animation_header(chunk);
    if (is(code, "ANMF")) return take_animation_frame(chunk);
    if (is(code, "ICCP")) {
      // ICCP must be non-empty, within the metadata limit, and appear only once.
      if (chunk.size < 1 || chunk.size > kMetadataChunkLimit || walk_.icc_profile) return fail(kInvalidWebpIccChunk);
      walk_.icc_profile = payload_of(chunk);
    } else if (is(code, "EXIF")) {
      // A second EXIF chunk fails, as does one over the metadata limit; an empty one is accepted.
      if (chunk.size > kMetadataChunkLimit || walk_.exif) return fail(kInvalidWebpExifChunk);
      walk_.exif = payload_of(chunk);
    } else if (is(code, "XMP ")) {
      // Each XMP chunk replaces the one before. One over kXmpLimit does not fail; it is still
      // located but marked as not wanted.
      walk_.xmp = payload_of(chunk);
      walk_.xmp_wanted = chunk.size <= kXmpLimit;
    }
    return {};
  }

  WebpPayload payload_of(const WebpChunkHeader& chunk) const { return {stream_.pos(), chunk.size}; }

  bool animated() const { return walk_.extended && (walk_.extended_flags & kAnimationFlag); }

  Status take_extended_header(const WebpChunkHeader& chunk) {
    // VP8X may appear once, only before any picture or frame, and must be exactly 10 bytes. It
    // holds a flags byte, three skipped bytes, then the canvas width and height as 24-bit values
    // minus one.
    if (walk_.extended || image_found_ || chunk.size != 10) return fail(kInvalidWebpExtendedHeader);
    std::array<std::uint8_t, 10> bytes = TRY(read_array<10>(stream_));
    ByteReader fields(bytes);
    walk_.extended_flags = TRY(fields.u8());
    TRY(fields.skip(3));
    std::uint32_t width = TRY(fields.u24_le()) + 1;
    walk_.canvas = {width, TRY(fields.u24_le()) + 1};
    TRY(check_dimensions(limits_, walk_.canvas.width, walk_.canvas.height));
    walk_.extended = true;
    return {};
  }

  Status take_picture(const WebpChunkHeader& chunk) {
    WebpPictureSize size = TRY(webp_frame_header(stream_, chunk.code, chunk.size));
    TRY(check_dimensions(limits_, size.width, size.height));
    // In an extended file, each still picture must match the VP8X canvas. Without VP8X, the
    // picture sets the canvas, and a later picture replaces it.
    if (walk_.extended && size != walk_.canvas) return fail(kInconsistentWebpDimensions);
    walk_.canvas = size;
    image_found_ = true;
    return {};
  }

  Status take_animation_header(const WebpChunkHeader& chunk) {
    if (chunk.size != 6 || !animated()) return fail(kInvalidWebpAnimationHeader);
    std::array<std::uint8_t, 6> bytes = TRY(read_array<6>(stream_));
    // Only the first four of the six ANIM bytes are kept, in their stored order, as the
    // background.
    std::copy_n(bytes.begin(), 4, walk_.background.begin());
    return {};
  }

  Status take_animation_frame(const WebpChunkHeader& chunk) {
    // 24 bytes is the 16-byte frame header plus at least one 8-byte sub-chunk header.
    if (chunk.size < 24 || !animated()) return fail(kInvalidWebpAnimationFrame);
    std::array<std::uint8_t, 16> bytes = TRY(read_array<16>(stream_));
    ByteReader fields(bytes);
    // Offsets are stored halved and sizes minus one, so fields 5, 0, 99, 49 give a 100 × 50 frame
    // at (10, 0).
    WebpFrameRect rect{.x = 2 * TRY(fields.u24_le()),
                       .y = 2 * TRY(fields.u24_le()),
                       .width = TRY(fields.u24_le()) + 1,
                       .height = TRY(fields.u24_le()) + 1};
    if (std::uint64_t{rect.x} + rect.width > walk_.canvas.width ||
        std::uint64_t{rect.y} + rect.height > walk_.canvas.height)
      return fail(kWebpFrameOutsideCanvas);
    // The frame's sub-chunks end before the padding byte that an odd size adds.
    TRY(check_frame_pictures(chunk.next - (chunk.size & 1), rect));
    if (!walk_.first_frame) walk_.first_frame = rect;
    image_found_ = true;
    return {};
  }

  // The sub-chunks of one frame up to its end: each picture must be the frame's size, and
  // there must be one.
  Status check_frame_pictures(std::uint64_t frame_end, const WebpFrameRect& rect) {
    bool has_picture = false;
    // Starts right after the 16 frame-header bytes just read; sub-chunks that are not pictures are
    // stepped over.
    for (std::uint64_t position = stream_.pos();;) {
      TRY(stream_.seek_from_start(position));
      if (position >= frame_end) break;
      WebpChunkHeader chunk = TRY(webp_chunk_header(stream_, frame_end));
      if (is_picture(chunk.code)) {
        WebpPictureSize size = TRY(webp_frame_header(stream_, chunk.code, chunk.size));
        has_picture = true;
        if (size != WebpPictureSize{rect.width, rect.height}) return fail(kInconsistentWebpFrameDimensions);
      }
      position = chunk.next;
    }
    if (!has_picture) return fail(kWebpFrameWithoutImage);
    return {};
  }

  Status check_declarations() const {
    if (!image_found_) return fail(kWebpWithoutImage);
    // The ICC and Exif flags must match their chunks both ways, so a flag without its chunk fails
    // and so does a chunk without its flag. This makes any ICCP or EXIF in a file without VP8X
    // fail.
    bool declares_icc = walk_.extended && (walk_.extended_flags & kIccFlag);
    if (declares_icc != walk_.icc_profile.has_value()) return fail(kWebpUnreadableIccProfile);
    bool declares_exif = walk_.extended && (walk_.extended_flags & kExifFlag);
    if (declares_exif != walk_.exif.has_value()) return fail(kInconsistentWebpExif);
    return {};
  }

  ImageStream& stream_;
  const ImportLimits& limits_;
  WebpWalk walk_;
  bool image_found_ = false;
};

}  // namespace

Result<WebpChunkHeader> webp_chunk_header(ImageStream& stream, std::uint64_t end) {
  std::array<std::uint8_t, 8> bytes = TRY(read_array<8>(stream));
  ByteReader fields(bytes);
  WebpChunkHeader chunk{.code = TRY(read_code(fields)), .size = TRY(fields.u32_le())};
  std::uint64_t payload = TRY(stream.resync());
  // The next chunk starts after the payload, plus one padding byte when the size is odd: a payload
  // at 20 with size 7 gives 28. Overflow, or a result past `end`, fails.
  auto next = checked_add<std::uint64_t>(payload, std::uint64_t{chunk.size} + (chunk.size & 1));
  if (!next || *next > end) return fail(kWebpChunkOutsideFile);
  chunk.next = *next;
  return chunk;
}

Result<WebpPictureSize> webp_frame_header(ImageStream& stream, const WebpChunkCode& code, std::uint32_t size) {
  if (is(code, "VP8 ") && size >= 10) {
    std::array<std::uint8_t, 10> bytes = TRY(read_array<10>(stream));
    ByteReader fields(bytes);
    std::uint8_t frame_tag = TRY(fields.u8());
    TRY(fields.skip(2));
    std::span<const std::uint8_t> start_code = TRY(fields.take(3));
    if ((frame_tag & 1) || !std::ranges::equal(start_code, std::array<std::uint8_t, 3>{0x9D, 0x01, 0x2A}))
      return fail(kInvalidWebpVp8Frame);
    // Only the low 14 bits of each 16-bit field count toward the size.
    std::uint32_t width = TRY(fields.u16_le()) & 0x3FFFu;
    return WebpPictureSize{width, TRY(fields.u16_le()) & 0x3FFFu};
  }
  if (is(code, "VP8L") && size >= 5) {
    std::array<std::uint8_t, 5> bytes = TRY(read_array<5>(stream));
    ByteReader fields(bytes);
    std::uint8_t signature = TRY(fields.u8());
    std::uint32_t value = TRY(fields.u32_le());
    // The top three bits of the 32-bit field must be clear. Width and height are the next two
    // 14-bit fields, each plus one, so 0x4063 gives 100 × 2.
    if (signature != 0x2F || value > 0x1FFFFFFF) return fail(kInvalidWebpLosslessFrame);
    return WebpPictureSize{(value & 0x3FFF) + 1, ((value >> 14) & 0x3FFF) + 1};
  }
  // A VP8 payload under 10 bytes, a VP8L payload under 5, or any other code fails.
  return fail(kIncompleteWebpFrameHeader);
}

Result<WebpWalk> walk_webp_container(ImageStream& stream, const ImportLimits& limits) {
  return ContainerWalk(stream, limits).run();
}

}  // namespace quib
