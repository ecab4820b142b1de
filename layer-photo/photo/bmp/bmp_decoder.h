#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/bmp/bmp_bit_fields.h"
#include "layer-photo/photo/bmp/bmp_info_header.h"
#include "layer-photo/photo/bmp/bmp_palette.h"
#include "layer-core/base/function_ref.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

inline constexpr char kInvalidBmpFileHeader[] = "Invalid BMP file header";
inline constexpr char kUnsupportedBmpBitCount[] = "Unsupported BMP bit count";
inline constexpr char kUnsupportedBmpCompression[] = "Unsupported BMP compression";
inline constexpr char kBmpRleBitCount[] = "Invalid BMP bit count for run-length compression";
inline constexpr char kBmpBitFieldsBitCount[] = "Invalid BMP bit count for bit fields";

// How the pixel data is stored.
enum class BmpCoding { Indexed, Bgr, BitFields, RunLength };

// A BMP file decoder: file header, information header (12, 40, 52, 56, 64, 108 or 124
// bytes), palette, masks, and pixel data at the file header's offset: palette indices of
// 1, 4 and 8 bits, plain 16 (5-5-5), 24 and 32 bits, RLE8, RLE4, and bit fields at 16 and
// 32 bits. Palettes are always expanded; the output is 8-bit RGB, or RGBA exactly when the
// bit fields carry an alpha mask. Owns its input and closes it when released.
class BmpDecoder {
 public:
  // Reads the headers, the masks and the palette, and seeks to the pixel data. Holds the
  // palette (at most 2^bits entries) and nothing sized by the picture.
  static Result<BmpDecoder> open(BufferedReader input);

  std::uint32_t width() const { return size_.width; }
  std::uint32_t height() const { return size_.height; }
  bool has_alpha() const { return coding_ == BmpCoding::BitFields && fields_.has_alpha(); }
  std::size_t channels() const { return has_alpha() ? 4 : 3; }

  // Fills `pixels`, width × height × channels() bytes, rows from the top; pixel data that
  // ends early fails with the input's end-of-file text. Closes the input.
  Status read_picture(std::span<std::uint8_t> pixels);

  // Whether the picture can be read row by row (all but run-length data).
  bool reads_rows() const { return coding_ != BmpCoding::RunLength; }
  // Fails with the input's end-of-file text when the stored rows end before the last one,
  // as reading them would.
  Status check_pixel_data();
  // Hands each row to `push_row`, width × channels() bytes, from the top, holding a band of
  // stored rows rather than the picture; a failure of `push_row` ends the read. Closes the
  // input.
  using RowSink = FunctionRef<Status(std::span<const std::uint8_t>)>;
  Status read_rows(RowSink push_row);

 private:
  BmpDecoder(BufferedReader input, BmpPictureSize size, BmpCoding coding, unsigned bit_count,
             std::uint32_t pixel_offset)
      : input_(std::move(input)),
        size_(size),
        coding_(coding),
        bit_count_(bit_count),
        pixel_offset_(pixel_offset) {}
  Status read_bands(RowSink push_row);
  void unpack_row(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) const;

  BufferedReader input_;
  BmpPictureSize size_;
  BmpCoding coding_;
  unsigned bit_count_;
  std::uint32_t pixel_offset_;
  BmpFieldLayout fields_;
  BmpPalette palette_;
};

}  // namespace quib
