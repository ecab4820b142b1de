#pragma once

#include <cstdint>
#include <string_view>

#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/import_limits.h"

namespace quib {

inline constexpr char kInvalidGifSignature[] = "Invalid GIF signature";
inline constexpr char kGifPlainText[] = "GIF plain-text rendering is not supported for photo import";
inline constexpr char kInvalidGifApplicationExtension[] = "Invalid GIF application extension";
inline constexpr char kGifIccPlacement[] = "GIF ICC profile must occur once before image frames";
inline constexpr char kGifMetadataOverBudget[] = "GIF metadata exceeds the codec budget";
inline constexpr char kGifFrameOutsideScreen[] = "GIF frame is outside its logical screen";
inline constexpr char kInvalidGifLzwCodeSize[] = "Invalid GIF LZW code size";
inline constexpr char kGifNoImageFrame[] = "GIF contains no image frame";
inline constexpr char kInvalidGifBlock[] = "Invalid GIF block";

// The identifier of the application extension that carries an ICC profile.
inline constexpr std::string_view kGifIccApplication = "ICCRGBG1012";

struct GifPrescan {
  // Two or more image frames.
  bool more_frames = false;
};

// One byte of the stream.
Result<std::uint8_t> gif_read_byte(ImageStream& stream);

// Passes over one data sub-block chain whose data may total at most `limit` bytes.
Status gif_skip_sub_blocks(ImageStream& stream, std::uint64_t limit);

// Walks the whole block structure from the stream's start without decoding any pixels: the
// signature, the logical screen within the dimension limit, every extension and image
// descriptor to the trailer, with the metadata bounded and the frames counted. Data is passed
// over, never looked at.
Result<GifPrescan> prescan_gif(ImageStream& stream, const ImportLimits& limits);

}  // namespace quib
