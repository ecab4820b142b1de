#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/photo/bmp/bmp_info_header.h"
#include "layer-photo/photo/image_stream.h"
#include "layer-core/io/file.h"

namespace quib {

inline constexpr char kBmpOffsetOutsideFile[] = "BMP offset is outside the file";
inline constexpr char kBmpFileSizeRange[] = "BMP exceeds its file-size range";
inline constexpr char kBmpPaletteOutsideFile[] = "BMP palette is outside the file";

// The headers at the start of the photo, as read from it.
struct BmpHeaderBytes {
  // The 14-byte file header of a file that starts with "BM"; none for a headerless DIB.
  std::optional<std::array<std::uint8_t, kBmpFileHeaderSize>> file_header;
  // The whole information header, its size field first.
  std::vector<std::uint8_t> info_header;
  // 14 with a file header, else 0.
  std::uint64_t file_header_length() const { return file_header ? kBmpFileHeaderSize : 0; }
};

// Reads the file header when the photo starts with "BM", then the information header,
// whose size must be one a DIB header has. Leaves the stream after the headers.
Result<BmpHeaderBytes> read_bmp_headers(ImageStream& stream);

// The file the decoder is shown: a copy of the headers followed by the rest of the photo.
// The copy starts with the file header, or with one made up for a headerless DIB, whose
// pixel offset lies after the header, the masks and the palette; a header of 108 or 124
// bytes with bit-field masks is shown with the size 56, so that its masks are read where a
// 56-byte header holds them. Reads past the copy go to the stream: for a headerless DIB the
// shown file is 14 bytes longer than the photo, and its byte p is the photo's byte p − 14.
class BmpSource final : public InputFile {
 public:
  // Takes the stream over; closes it on failure.
  static Result<BmpSource> open(const BmpHeaderBytes& headers, ImageStream stream);

  Result<std::size_t> read(std::span<std::uint8_t> dest) override;
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override;

  const std::vector<std::uint8_t>& header_copy() const { return header_copy_; }

 private:
  BmpSource(std::vector<std::uint8_t> header_copy, ImageStream stream, std::uint64_t shift)
      : header_copy_(std::move(header_copy)), stream_(std::move(stream)), shift_(shift) {}
  std::uint64_t shown_length() const { return shift_ + stream_.len(); }

  std::vector<std::uint8_t> header_copy_;
  ImageStream stream_;
  std::uint64_t position_ = 0;
  std::uint64_t shift_;
};

}  // namespace quib
