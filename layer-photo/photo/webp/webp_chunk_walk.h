#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/import_limits.h"
#include "layer-photo/photo/webp/webp_canvas.h"

namespace quib {

inline constexpr char kInvalidWebpSignature[] = "Invalid WebP signature";
inline constexpr char kIncompleteWebpContainer[] = "Incomplete WebP container";
inline constexpr char kWebpChunkOutsideFile[] = "WebP chunk is outside the file";
inline constexpr char kInvalidWebpExtendedHeader[] = "Invalid WebP extended header";
inline constexpr char kIncompleteWebpFrameHeader[] = "Incomplete WebP frame header";
inline constexpr char kInvalidWebpVp8Frame[] = "Invalid WebP VP8 frame";
inline constexpr char kInvalidWebpLosslessFrame[] = "Invalid WebP lossless frame";
inline constexpr char kInconsistentWebpDimensions[] = "Inconsistent WebP image dimensions";
inline constexpr char kInvalidWebpAnimationHeader[] = "Invalid WebP animation header";
inline constexpr char kInvalidWebpAnimationFrame[] = "Invalid WebP animation frame";
inline constexpr char kWebpFrameOutsideCanvas[] = "WebP frame is outside its canvas";
inline constexpr char kInconsistentWebpFrameDimensions[] = "Inconsistent WebP frame dimensions";
inline constexpr char kWebpFrameWithoutImage[] = "WebP animation frame has no image";
inline constexpr char kInvalidWebpIccChunk[] = "Invalid WebP ICC profile chunk";
inline constexpr char kInvalidWebpExifChunk[] = "Invalid WebP EXIF chunk";
inline constexpr char kWebpWithoutImage[] = "WebP contains no image";
inline constexpr char kWebpUnreadableIccProfile[] = "The WebP declares an unreadable ICC profile";
inline constexpr char kInconsistentWebpExif[] = "Inconsistent WebP EXIF declaration";

using WebpChunkCode = std::array<std::uint8_t, 4>;

// A chunk's code, its payload size and where the next chunk starts, from the window's start.
struct WebpChunkHeader {
  WebpChunkCode code{};
  std::uint32_t size = 0;
  std::uint64_t next = 0;
};

// Where a chunk's payload lies, from the window's start.
struct WebpPayload {
  std::uint64_t offset = 0;
  std::uint32_t size = 0;
};

struct WebpPictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const WebpPictureSize&) const = default;
};

// What the walk over the container learns.
struct WebpWalk {
  // The container ends at the RIFF size + 8; bytes after it are not part of the photo.
  std::uint64_t container_end = 0;
  bool extended = false;
  std::uint8_t extended_flags = 0;
  WebpPictureSize canvas;
  std::optional<WebpPayload> icc_profile;
  std::optional<WebpPayload> exif;
  // The last "XMP " chunk, and whether it is at most 64 MiB.
  std::optional<WebpPayload> xmp;
  bool xmp_wanted = false;
  // The last "ANIM" chunk's background colour as stored: blue, green, red, alpha.
  std::array<std::uint8_t, 4> background{};
  std::optional<WebpFrameRect> first_frame;
};

// Reads a chunk header at the stream's position and leaves the stream at the payload's first
// byte; the padded payload must end at or before `end`.
Result<WebpChunkHeader> webp_chunk_header(ImageStream& stream, std::uint64_t end);

// The picture size from the start of a "VP8 " or "VP8L" payload, where the stream stands.
Result<WebpPictureSize> webp_frame_header(ImageStream& stream, const WebpChunkCode& code, std::uint32_t size);

// Checks the container strictly from the stream's start: the signature, the sizes, every
// chunk's bounds, the extended header against the chunks after it, animation frames against
// their canvas, the picture size against the dimension limit, and the metadata chunks' sizes.
// Reads chunk headers and the small fixed headers only; payloads are sought over.
Result<WebpWalk> walk_webp_container(ImageStream& stream, const ImportLimits& limits);

}  // namespace quib
