/*
 * Turns an in-memory WebP container into RGB or RGBA pixels through the WebP library. open asks
 * the library for size, alpha and the animation flag without decoding; read_picture checks the
 * caller's buffer against those and either decodes a still straight into it or, for an animation,
 * demuxes the first frame, decodes it into its own RGBA buffer and places it on a canvas filled
 * with the background set earlier through set_background. Each library status is turned into a
 * fixed text by status_text.
 */
#include "layer-photo/photo/webp/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

#include "layer-photo/photo/raster_finishing.h"
#include "layer-photo/photo/webp/webp_canvas.h"
#include "layer-photo/photo/webp/webp_chunk_walk.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr char kWebpDemuxFailed[] = "WebP animation frames cannot be read";

// VP8_STATUS_OK and any code not listed fall through to the generic text.
std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "The WebP decoder ran out of memory";
    case VP8_STATUS_INVALID_PARAM: return "The WebP decoder was given an invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "Invalid WebP bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "Unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding was suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding was aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "Incomplete WebP data";
    case VP8_STATUS_OK: break;
  }
  return "WebP decoding failed";
}

// Decodes one bitstream (with its alpha chunk) into a caller's buffer of `width` pixels per row.
Status decode_into(std::span<const std::uint8_t> bitstream, WEBP_CSP_MODE mode, std::span<std::uint8_t> pixels,
                   std::uint32_t width) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return fail(status_text(VP8_STATUS_INVALID_PARAM));
  config.output.colorspace = mode;
  // With external memory the library writes into `pixels` rather than allocating; the stride is
  // width × 4 for RGBA and width × 3 for RGB, so a 100-pixel RGB row is 300 bytes.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(width * (mode == MODE_RGBA ? 4 : 3));
  config.output.u.RGBA.size = pixels.size();
  VP8StatusCode status = WebPDecode(bitstream.data(), bitstream.size(), &config);
  // With external memory this frees only the library's own state, not `pixels`; it runs before the
  // status check so a failed decode leaves nothing behind.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return fail(status_text(status));
  return {};
}

// Lets read_first_frame hold the demuxer in a unique_ptr so it is deleted on every return,
// including the TRY failures.
struct DemuxerDelete {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

// The first frame of an animation: its bitstream and where it goes on the canvas.
struct FirstFrame {
  std::span<const std::uint8_t> bitstream;
  WebpFrameRect rect;
  bool blend = false;
};

Result<FirstFrame> first_frame_of(WebPDemuxer* demuxer) {
  WebPIterator iterator;
  // Frame numbers in the demux API start at 1, so this asks for the first frame.
  if (!WebPDemuxGetFrame(demuxer, 1, &iterator)) return fail(kWebpDemuxFailed);
  FirstFrame frame{.bitstream = {iterator.fragment.bytes, iterator.fragment.size},
                   .rect = {.x = static_cast<std::uint32_t>(iterator.x_offset),
                            .y = static_cast<std::uint32_t>(iterator.y_offset),
                            .width = static_cast<std::uint32_t>(iterator.width),
                            .height = static_cast<std::uint32_t>(iterator.height)},
                   .blend = iterator.blend_method == WEBP_MUX_BLEND};
  // The fields needed were copied into `frame` above; the bitstream span is used before the
  // demuxer is deleted at the end of read_first_frame.
  WebPDemuxReleaseIterator(&iterator);
  return frame;
}

// The RGB of each RGBA pixel.
void drop_alpha(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> rgb) {
  // Each step reads 4 bytes and writes 3; the loop stops when either span lacks a whole pixel, so
  // a short buffer on either side is never overrun.
  for (std::size_t from = 0, to = 0; from + kWebpRgbaBytes <= rgba.size() && to + 3 <= rgb.size(); from += 4, to += 3)
    std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(from), 3, rgb.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

Result<WebpDecoder> WebpDecoder::open(std::vector<std::uint8_t> container) {
  WebPBitstreamFeatures reported;
  // Only the headers are inspected here; no pixels are decoded.
  VP8StatusCode status = WebPGetFeatures(container.data(), container.size(), &reported);
  if (status != VP8_STATUS_OK) return fail(status_text(status));
  WebpFeatures features{.width = static_cast<std::uint32_t>(reported.width),
                        .height = static_cast<std::uint32_t>(reported.height),
                        .has_alpha = reported.has_alpha != 0,
                        .animated = reported.has_animation != 0};
  return WebpDecoder(std::move(container), features);
}

Status WebpDecoder::read_picture(std::span<std::uint8_t> pixels) const {
  std::uint64_t pixel_bytes = features_.has_alpha ? 4 : 3;
  // A mismatch is an invariant failure, not an error result: a 640 × 480 RGB picture needs exactly
  // 921600 bytes.
  require_invariant(pixels.size() == std::uint64_t{features_.width} * features_.height * pixel_bytes,
                    "WebP picture buffer of the wrong size");
  // The animation flag picks the demux path even when the animation has a single frame.
  return features_.animated ? read_first_frame(pixels) : read_still(pixels);
}

Status WebpDecoder::read_still(std::span<std::uint8_t> pixels) const {
  return decode_into(container_, features_.has_alpha ? MODE_RGBA : MODE_RGB, pixels, features_.width);
}

// The library's own animation decoder leaves the canvas transparent; the canvas here takes the
// background colour first.
Status WebpDecoder::read_first_frame(std::span<std::uint8_t> pixels) const {
  WebPData data{container_.data(), container_.size()};
  std::unique_ptr<WebPDemuxer, DemuxerDelete> demuxer(WebPDemux(&data));
  if (!demuxer) return fail(kWebpDemuxFailed);
  FirstFrame frame = TRY(first_frame_of(demuxer.get()));
  const WebpFrameRect& rect = frame.rect;
  // The sums are taken in 64 bits so x + width cannot wrap: x = 4294967295 with width 2 is refused
  // rather than passing as 1.
  if (std::uint64_t{rect.x} + rect.width > features_.width || std::uint64_t{rect.y} + rect.height > features_.height)
    return fail(kWebpFrameOutsideCanvas);
  // The frame is decoded into its own zeroed RGBA buffer whose stride is the frame's width, not
  // the canvas's.
  std::vector<std::uint8_t> frame_pixels = TRY(zeroed_buffer(std::uint64_t{rect.width} * rect.height * kWebpRgbaBytes));
  TRY(decode_into(frame.bitstream, MODE_RGBA, frame_pixels, rect.width));
  std::vector<std::uint8_t> rgba_canvas;
  std::span<std::uint8_t> canvas = pixels;
  // Without alpha the compositing happens in a temporary full-size RGBA canvas and only its RGB
  // reaches `pixels` at the end; with alpha, `pixels` itself is the canvas.
  if (!features_.has_alpha) {
    rgba_canvas = TRY(zeroed_buffer(std::uint64_t{features_.width} * features_.height * kWebpRgbaBytes));
    canvas = rgba_canvas;
  }
  // The background goes down first so every pixel outside the frame's rectangle keeps it; the
  // frame is then blended or copied as it asks.
  fill_canvas(canvas, background_);
  place_frame(canvas, features_.width, frame_pixels, rect, frame.blend);
  if (!features_.has_alpha) drop_alpha(canvas, pixels);
  return {};
}

}  // namespace quib
