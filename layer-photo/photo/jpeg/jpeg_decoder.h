#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"
#include "layer-core/base/result.h"
#include "layer-core/base/uninitialized_bytes.h"

namespace quib {

// The most pixels one JPEG picture may have.
inline constexpr std::uint64_t kMaxJpegPixels = 2147483647;

// The colour encoding of the coded samples, as the decoder judges it from the frame and the
// JFIF and Adobe segments.
enum class JpegColorEncoding : std::uint8_t { Gray, YCbCr, Rgb, Cmyk, Ycck, Other };

// What the decoder delivers: one, three or four 8-bit samples per pixel.
enum class JpegOutputEncoding : std::uint8_t { Gray, Rgb, Cmyk };

// The JPEG library over an image held in memory. Its errors come back as its own texts and its
// warnings are dropped. It decodes 8-bit samples only: an image whose first frame header names
// another precision opens without the library and reports only its precision and size.
class JpegDecoder {
 public:
  // Parses everything up to the first scan, under the memory limit; `frame` is the first frame
  // header the marker scan found. Pictures above 2147483647 pixels are refused.
  static Result<JpegDecoder> open(std::span<const std::uint8_t> image, const std::optional<JpegFrameHeader>& frame,
                                  std::uint64_t memory_limit);

  JpegDecoder(JpegDecoder&&) noexcept;
  JpegDecoder& operator=(JpegDecoder&&) noexcept;
  ~JpegDecoder();

  std::uint8_t precision() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  // Only for 8-bit images.
  JpegColorEncoding color_encoding() const;

  // Asks for the output encoding and counts the bytes the output takes: the whole picture,
  // and the coefficients of every block when the image has several scans. Over the memory
  // limit nothing is allocated; otherwise the picture buffer and the library's arrays are.
  // Returns the bytes counted.
  Result<std::uint64_t> prepare_output(JpegOutputEncoding encoding, std::uint64_t memory_limit);
  // Bytes of one output row, once the output is prepared.
  std::size_t row_bytes() const;
  // Decodes the whole picture: height rows of row_bytes, top to bottom.
  Result<UninitializedBytes> decompress();

  // The library's state behind its error handler; defined with the decoder.
  struct State;

 private:
  explicit JpegDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quib
