/*
 * Imports a WebP photo in stages: the container is walked and checked, read into memory up to its
 * declared end, handed to WebpDecoder, and the decoder's reported size must equal the walk's
 * canvas. The decoded size is checked against the codec budget before any pixel buffer is
 * allocated; the metadata chunks are then copied out of the in-memory container, and the picture
 * is decoded and finished with its colour description and Exif placement. An animation yields its
 * first frame and is reported as having more frames.
 */
#include "layer-photo/photo/webp/webp_io.h"

#include <algorithm>
#include <vector>

#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/exif/exif_reader.h"
#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/photo_metadata_merge.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-photo/photo/webp/webp_chunk_walk.h"
#include "layer-photo/photo/webp/webp_decoder.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::uint64_t kExtraBytesPerPixel = 32;
constexpr std::uint64_t kDecoderFixedBytes = 1048576;

// The container, from the window's start to its end, in memory; the stream, and with it the
// input, is released on return.
Result<std::vector<std::uint8_t>> read_container(ImageStream stream, std::uint64_t container_end) {
  // The walk leaves the stream inside the container, so it is rewound before copying.
  TRY(stream.seek_from_start(0));
  std::vector<std::uint8_t> container = TRY(zeroed_buffer(container_end));
  // Exactly container_end bytes are read, so bytes after the RIFF size + 8 never reach the
  // decoder; a shorter input fails here.
  TRY(stream.read_exact(container));
  return container;
}

// A metadata chunk's payload, at most `limit` bytes.
Result<std::optional<std::vector<std::uint8_t>>> chunk_payload(std::span<const std::uint8_t> container,
                                                               const std::optional<WebpPayload>& payload,
                                                               std::uint64_t limit) {
  // An absent chunk gives no payload and no error.
  if (!payload) return std::nullopt;
  if (payload->size > limit) return fail(kWebpMetadataOverBudget);
  // The offset and size come from the walk, which checked every chunk's bounds against the
  // container end.
  auto begin = container.begin() + static_cast<std::ptrdiff_t>(payload->offset);
  return std::vector<std::uint8_t>(begin, begin + payload->size);
}

// What the metadata chunks give: the profile, the placement from Exif and the photo metadata.
struct WebpMetadata {
  std::optional<std::vector<std::uint8_t>> icc_profile;
  ExifOrientation placement;
  PhotoMetadata metadata;
};

Result<WebpMetadata> read_webp_metadata(std::span<const std::uint8_t> container, const WebpWalk& walk,
                                        std::uint64_t codec_budget) {
  // Each metadata chunk may take at most a quarter of the codec budget: a 256 MiB budget allows 64
  // MiB per chunk. The same quarter is counted in the budget's fixed term in import_webp.
  std::uint64_t limit = codec_budget / 4;
  WebpMetadata read;
  // An ICC profile or Exif block over the limit fails the whole import.
  read.icc_profile = TRY(chunk_payload(container, walk.icc_profile, limit));
  std::optional<std::vector<std::uint8_t>> exif = TRY(chunk_payload(container, walk.exif, limit));
  if (exif) read.placement = TRY(read_exif_orientation(*exif));
  std::optional<std::vector<std::uint8_t>> xmp;
  if (walk.xmp_wanted) {
    // An XMP payload over the limit gives a failed result, which is dropped here: the import goes
    // on without XMP instead of failing.
    if (auto payload = chunk_payload(container, walk.xmp, limit)) xmp = std::move(*payload);
  }
  std::optional<ExifData> exif_data;
  // webp_exif gives none for a refused block, so bad Exif entries drop out here while the
  // orientation read above can still fail the import.
  if (exif) exif_data = webp_exif(*exif);
  read.metadata = merge_photo_metadata(std::move(exif_data), std::move(xmp), std::nullopt);
  return read;
}

// An animation whose output has no alpha gets it back: 255 inside the first frame, the
// background's alpha outside it.
Result<std::vector<std::uint8_t>> animated_rgb_to_rgba(std::span<const std::uint8_t> rgb, const WebpWalk& walk) {
  std::uint32_t width = walk.canvas.width;
  std::vector<std::uint8_t> rgba = TRY(zeroed_buffer(std::uint64_t{width} * walk.canvas.height * 4));
  // The walk records the first frame's rectangle; without one the alpha inside the frame cannot be
  // known.
  if (!walk.first_frame) return fail(kWebpAnimationWithoutFrame);
  const WebpFrameRect& frame = *walk.first_frame;
  // Taking the smaller pixel count keeps every index inside both buffers.
  std::size_t pixels = std::min(rgba.size() / 4, rgb.size() / 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
    // With width 10, pixel i = 23 is column 3 of row 2.
    std::uint64_t column = i % width;
    std::uint64_t row = i / width;
    // The rectangle's ends are summed in 64 bits so x + width cannot wrap.
    bool inside = frame.x <= column && column < std::uint64_t{frame.x} + frame.width && frame.y <= row &&
                  row < std::uint64_t{frame.y} + frame.height;
    rgba[4 * i + 3] = inside ? 255 : walk.background[3];
  }
  return rgba;
}

// The decoded picture, and whether it carries alpha.
struct WebpPicture {
  std::vector<std::uint8_t> pixels;
  bool rgba = false;
};

Result<WebpPicture> decode_picture(WebpDecoder decoder, std::uint64_t length, const WebpWalk& walk) {
  const WebpFeatures& features = decoder.features();
  if (features.animated) {
    // The walk keeps the background as stored, blue first; the decoder takes red first, so the
    // bytes are swapped here.
    const auto& [blue, green, red, alpha] = walk.background;
    decoder.set_background({red, green, blue, alpha});
  }
  // `length` comes from the budget check in import_webp and matches width × height × (4 with
  // alpha, else 3), the size read_picture requires.
  WebpPicture picture{.pixels = TRY(zeroed_buffer(length)), .rgba = features.has_alpha};
  TRY(decoder.read_picture(picture.pixels));
  // After this an animation always leaves as RGBA, whether or not the decoder reported alpha.
  if (features.animated && !features.has_alpha) {
    picture.pixels = TRY(animated_rgb_to_rgba(picture.pixels, walk));
    picture.rgba = true;
  }
  return picture;
}

}  // namespace

std::optional<ExifData> webp_exif(std::span<const std::uint8_t> payload) {
  Result<ExifData> parsed = parse_exif(payload);
  // Any parse failure becomes no data; the error text is discarded.
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Result<PhotoImport> import_webp(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  ImageStream stream = TRY(ImageStream::open(std::move(request.input), limits));
  WebpWalk walk = TRY(walk_webp_container(stream, limits));
  // The window's length is taken now because the stream is moved away on the next line.
  std::uint64_t window = stream.len();
  std::vector<std::uint8_t> container = TRY(read_container(std::move(stream), walk.container_end));
  WebpDecoder decoder = TRY(WebpDecoder::open(std::move(container)));
  const WebpFeatures& features = decoder.features();
  // The library's size must equal the canvas the walk found in the container's headers.
  if (WebpPictureSize{features.width, features.height} != walk.canvas) return fail(kInconsistentWebpDimensions);
  // Example: a 10 MB window adds 20 MB to the variable term; the fixed term is the metadata
  // quarter plus 1048576 bytes.
  DecodeBudgetTerms terms{.bpp = features.has_alpha ? 4u : 3u,
                          .extra = kExtraBytesPerPixel,
                          .variable = saturating_mul<std::uint64_t>(2, window),
                          .fixed = limits.codec_budget / 4 + kDecoderFixedBytes};
  std::uint64_t length = TRY(check_decoded_budget(features.width, features.height, terms, limits));
  // Metadata is read before decoding because the decoder, and the container it owns, is moved into
  // decode_picture.
  WebpMetadata metadata = TRY(read_webp_metadata(decoder.container(), walk, limits.codec_budget));
  // Kept before the decoder is moved, since its features reference goes with it.
  bool animated = features.animated;
  WebpPicture picture = TRY(decode_picture(std::move(decoder), length, walk));
  // For an animation picture.rgba is always set, so the layout is RGBA.
  ChannelLayout layout = picture.rgba ? ChannelLayout::Rgba : ChannelLayout::Rgb;
  ColorDescription description = TRY(color_description(layout, SampleFormat::U8, std::move(metadata.icc_profile)));
  DecodedSource source = TRY(finish_decoded_raster(picture.pixels, walk.canvas.width, walk.canvas.height,
                                                   std::move(description), metadata.placement, limits));
  return PhotoImport{.photo_metadata = std::move(metadata.metadata), .decoded_source = std::move(source),
                     .more_frames = animated};
}

}  // namespace quib
