#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "layer-photo/photo/image_stream.h"

namespace quib {

inline constexpr char kGifCodecBudgetEmpty[] = "The GIF codec budget is empty";
inline constexpr char kGifFrameWithoutColorTable[] = "GIF frame has no color table";

// The first image frame's descriptor, with the transparent index of the last graphic control
// extension before it.
struct GifFrame {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::uint8_t> transparent_index;
};

// The GIF library over an image stream, up to the end of the first frame. Opening reads the
// header, the global colour table and every block before the first image descriptor, which it
// reads too; the ICC profile extension's sub-blocks are gathered on the way. Failures come
// back as the library's texts, unless a stream read failed, whose text wins. The library has
// no memory limit of its own: its allocations are small and fixed, and the caller bounds the
// pixel buffers. Owns the stream and closes it when released.
class GifDecoder {
 public:
  // A memory limit of 0 is refused before anything is read.
  static Result<GifDecoder> open(ImageStream stream, std::uint64_t memory_limit);

  GifDecoder(GifDecoder&&) noexcept;
  GifDecoder& operator=(GifDecoder&&) noexcept;
  ~GifDecoder();

  std::uint32_t screen_width() const;
  std::uint32_t screen_height() const;
  // Red, green and blue of each global palette entry; empty without a global colour table.
  std::span<const std::uint8_t> global_palette() const;
  std::uint8_t background_index() const;
  // The profile of the "ICCRGBG1012" application extension, handed over once.
  std::optional<std::vector<std::uint8_t>> take_icc_profile();
  // None when the trailer came before any image.
  std::optional<GifFrame> first_frame() const;

  // The first frame's pixels as RGBA, width x height x 4 bytes, rows from the top (interlaced
  // rows are put in place). Each index takes the local palette's colour, else the global one's;
  // the transparent index gets alpha 0, every other index alpha 255, and an index beyond the
  // palette (0, 0, 0, 0).
  Status read_first_frame(std::span<std::uint8_t> rgba);

  // The library's handle with the stream behind its input function; defined with the decoder.
  struct State;

 private:
  explicit GifDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quib
