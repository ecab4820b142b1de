/*
 * Walks the GIF block structure without decoding any pixels. It reads the header and the optional
 * global colour table, then each block by its leading byte until the trailer. Extensions and image
 * data are skipped sub-block by sub-block under byte limits, and each image descriptor must fit
 * inside the screen. The ICC application extension may appear at most once and only before any
 * image, and plain-text extensions are refused. The result records whether the file holds two or
 * more frames.
 */
#include "layer-photo/photo/gif/gif_prescan.h"

#include <array>
#include <string_view>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kPlainTextLabel = 0x01;
constexpr std::uint8_t kApplicationLabel = 0xFF;
constexpr std::uint8_t kColorTablePresent = 0x80;

// Moves forward over `count` bytes, which must lie inside the window. The bytes are read
// through the buffer rather than sought over, so that short sub-blocks cost no file seeks.
Status pass_over(ImageStream& stream, std::uint64_t count) {
  // count is checked against the bytes that remain, so the loop below cannot run past the end.
  if (count > stream.len() - stream.pos()) return fail(kImageOffsetOutsideFile);
  // 256 bytes covers a whole sub-block, whose length is at most 255, in one read.
  std::array<std::uint8_t, 256> scratch;
  while (count > 0) {
    std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, scratch.size()));
    TRY(stream.read_exact(std::span(scratch).first(step)));
    count -= step;
  }
  return {};
}

// A colour table of 3 x 2^(n+1) bytes, when the packed byte announces one.
Status pass_over_color_table(ImageStream& stream, std::uint8_t packed) {
  if (!(packed & kColorTablePresent)) return {};
  // Example: low bits 7 give 3 << 8 = 768 bytes, and low bits 0 give 6.
  return pass_over(stream, std::uint64_t{3} << ((packed & 7) + 1));
}

struct ScanState {
  std::uint64_t frames = 0;
  bool icc_seen = false;
};

Status scan_application_extension(ImageStream& stream, const ImportLimits& limits, ScanState& state) {
  // The block-size byte must be 11, the length of the identifier read next.
  if (TRY(gif_read_byte(stream)) != 11) return fail(kInvalidGifApplicationExtension);
  std::array<std::uint8_t, 11> identifier;
  TRY(stream.read_exact(identifier));
  if (std::string_view(reinterpret_cast<const char*>(identifier.data()), identifier.size()) != kGifIccApplication)
    return gif_skip_sub_blocks(stream, limits.codec_budget);
  // An ICC extension after a frame, or a second one, fails.
  if (state.frames > 0 || state.icc_seen) return fail(kGifIccPlacement);
  state.icc_seen = true;
  // ICC data is bounded by the profile limit; other application data is bounded by the codec
  // budget.
  return gif_skip_sub_blocks(stream, kMaxSourceProfileBytes);
}

Status scan_extension(ImageStream& stream, const ImportLimits& limits, ScanState& state) {
  std::uint8_t label = TRY(gif_read_byte(stream));
  if (label == kPlainTextLabel) return fail(kGifPlainText);
  if (label == kApplicationLabel) return scan_application_extension(stream, limits, state);
  // Graphic control, comment and unknown extensions are all skipped under the codec budget.
  return gif_skip_sub_blocks(stream, limits.codec_budget);
}

Status scan_image(ImageStream& stream, std::uint32_t screen_width, std::uint32_t screen_height, ScanState& state) {
  std::array<std::uint8_t, 9> descriptor;
  TRY(stream.read_exact(descriptor));
  ByteReader fields(descriptor);
  std::uint32_t left = TRY(fields.u16_le());
  std::uint32_t top = TRY(fields.u16_le());
  std::uint32_t width = TRY(fields.u16_le());
  std::uint32_t height = TRY(fields.u16_le());
  // The fields are 16-bit values held in 32 bits, so the sums cannot wrap. Zero-sized frames are
  // refused.
  if (width == 0 || height == 0 || left + width > screen_width || top + height > screen_height)
    return fail(kGifFrameOutsideScreen);
  TRY(pass_over_color_table(stream, TRY(fields.u8())));
  std::uint8_t code_size = TRY(gif_read_byte(stream));
  // The LZW minimum code size must be 2 to 8.
  if (code_size < 2 || code_size > 8) return fail(kInvalidGifLzwCodeSize);
  // Image data is bounded only by the stream's length.
  TRY(gif_skip_sub_blocks(stream, stream.len()));
  ++state.frames;
  return {};
}

}  // namespace

Result<std::uint8_t> gif_read_byte(ImageStream& stream) {
  std::uint8_t byte;
  TRY(stream.read_exact(std::span(&byte, 1)));
  return byte;
}

Status gif_skip_sub_blocks(ImageStream& stream, std::uint64_t limit) {
  std::uint64_t total = 0;
  for (;;) {
    std::uint8_t size = TRY(gif_read_byte(stream));
    // A zero-length sub-block ends the sequence.
    if (size == 0) return {};
    total += size;
    // Only data bytes count toward the limit, not the size bytes. With limit 300, sizes 255 then
    // 50 reach 305 and fail before the second block's data is read.
    if (total > limit) return fail(kGifMetadataOverBudget);
    TRY(pass_over(stream, size));
  }
}

Result<GifPrescan> prescan_gif(ImageStream& stream, const ImportLimits& limits) {
  std::array<std::uint8_t, 13> header;
  TRY(stream.read_exact(header));
  ByteReader fields(header);
  std::span<const std::uint8_t> signature = TRY(fields.take(6));
  std::string_view text(reinterpret_cast<const char*>(signature.data()), signature.size());
  if (text != "GIF87a" && text != "GIF89a") return fail(kInvalidGifSignature);
  std::uint32_t screen_width = TRY(fields.u16_le());
  std::uint32_t screen_height = TRY(fields.u16_le());
  // The screen size is checked before anything past the header is read.
  TRY(check_dimensions(limits, screen_width, screen_height));
  TRY(pass_over_color_table(stream, TRY(fields.u8())));
  ScanState state;
  for (;;) {
    // Any leading byte other than the three block introducers fails.
    switch (TRY(gif_read_byte(stream))) {
      case kExtensionIntroducer: TRY(scan_extension(stream, limits, state)); break;
      case kImageSeparator: TRY(scan_image(stream, screen_width, screen_height, state)); break;
      case kTrailer:
        if (state.frames == 0) return fail(kGifNoImageFrame);
        return GifPrescan{.more_frames = state.frames >= 2};
      default: return fail(kInvalidGifBlock);
    }
  }
}

}  // namespace quib
