/*
 * Imports a GIF in two passes over one stream. prescan_gif first checks the block structure and
 * counts the frames. The stream is then rewound and handed to GifDecoder. The ICC profile and the
 * screen size are taken before decode_canvas consumes the decoder. decode_canvas sizes the canvas
 * through check_decoded_budget, fills it with the background, decodes the first frame into its own
 * buffer and copies it onto the canvas. finish_decoded_raster then produces the final source.
 */
#include "layer-photo/photo/gif/gif_io.h"

#include <algorithm>
#include <array>

#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/gif/gif_decoder.h"
#include "layer-photo/photo/gif/gif_prescan.h"
#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::uint64_t kRgbaBytes = 4;
constexpr std::uint64_t kDecoderFixedBytes = 65536;

// Without a transparent index in the first frame, the screen takes the global palette's
// background colour where the frame does not cover it; otherwise it stays transparent black.
void fill_background(std::span<std::uint8_t> canvas, const GifDecoder& decoder, const GifFrame& frame) {
  std::span<const std::uint8_t> palette = decoder.global_palette();
  std::uint64_t entry = std::uint64_t{3} * decoder.background_index();
  // A background index past the palette leaves the canvas zeroed; for example, a 4-entry palette
  // is 12 bytes long, so index 4 needs bytes 12 to 14 and is skipped. An empty global palette is
  // skipped the same way.
  if (frame.transparent_index || entry + 3 > palette.size()) return;
  std::array<std::uint8_t, 4> color{palette[entry], palette[entry + 1], palette[entry + 2], 255};
  for (std::size_t at = 0; at < canvas.size(); at += kRgbaBytes) std::ranges::copy(color, canvas.begin() + at);
}

// The frame's rows replace the screen's under it, transparent pixels included.
Status place_frame(std::span<std::uint8_t> canvas, std::uint32_t screen_width, std::uint32_t screen_height,
                   std::span<const std::uint8_t> pixels, const GifFrame& frame) {
  // The sums are taken in 64 bits so that left + width cannot wrap.
  if (frame.left + std::uint64_t{frame.width} > screen_width || frame.top + std::uint64_t{frame.height} > screen_height)
    return fail(kGifFrameOutsideScreen);
  std::size_t frame_row = std::size_t{frame.width} * kRgbaBytes;
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    // Example: top 2, left 3, screen width 10 and y 0 give (2 * 10 + 3) * 4 = 92.
    std::size_t to = (std::size_t{frame.top + y} * screen_width + frame.left) * kRgbaBytes;
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y * frame_row), frame_row,
                canvas.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return {};
}

// The screen with the first frame on it; the decoder, and with it the input, is released on
// return.
Result<std::vector<std::uint8_t>> decode_canvas(GifDecoder decoder, std::uint64_t stream_length,
                                                const ImportLimits& limits) {
  std::optional<GifFrame> frame = decoder.first_frame();
  if (!frame) return fail(kGifNoImageFrame);
  // The variable term is twice the stream length, saturating rather than wrapping.
  DecodeBudgetTerms terms{.bpp = kRgbaBytes,
                          .extra = kRgbaBytes,
                          .variable = saturating_mul<std::uint64_t>(2, stream_length),
                          .fixed = kDecoderFixedBytes};
  std::uint32_t width = decoder.screen_width();
  std::uint32_t height = decoder.screen_height();
  // The canvas starts zeroed, so uncovered pixels are transparent black unless the background fill
  // replaces them.
  std::vector<std::uint8_t> canvas = TRY(zeroed_buffer(TRY(check_decoded_budget(width, height, terms, limits))));
  fill_background(canvas, decoder, *frame);
  std::vector<std::uint8_t> pixels =
      TRY(zeroed_buffer(std::uint64_t{frame->width} * kRgbaBytes * frame->height));
  TRY(decoder.read_first_frame(pixels));
  TRY(place_frame(canvas, width, height, pixels, *frame));
  return canvas;
}

}  // namespace

Result<PhotoImport> import_gif(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  ImageStream stream = TRY(ImageStream::open(std::move(request.input), limits));
  GifPrescan scan = TRY(prescan_gif(stream, limits));
  // The prescan has consumed the stream, and the decoder must read the header again from byte 0.
  TRY(stream.seek_from_start(0));
  // The length is read here because the stream is moved into the decoder next.
  std::uint64_t stream_length = stream.len();
  GifDecoder decoder = TRY(GifDecoder::open(std::move(stream), limits.codec_budget));
  // The profile is taken before the decoder is moved into decode_canvas.
  ColorDescription description = TRY(color_description(ChannelLayout::Rgba, SampleFormat::U8, decoder.take_icc_profile()));
  std::uint32_t width = decoder.screen_width();
  std::uint32_t height = decoder.screen_height();
  std::vector<std::uint8_t> canvas = TRY(decode_canvas(std::move(decoder), stream_length, limits));
  DecodedSource source = TRY(finish_decoded_raster(canvas, width, height, std::move(description), ExifOrientation{}, limits));
  return PhotoImport{.photo_metadata = {}, .decoded_source = std::move(source), .more_frames = scan.more_frames};
}

}  // namespace quib
