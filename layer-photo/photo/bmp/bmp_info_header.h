#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kUnsupportedBmpInfoHeader[] = "Unsupported BMP information header";
inline constexpr char kInvalidBmpWidth[] = "Invalid BMP width";
inline constexpr char kInvalidBmpHeight[] = "Invalid BMP height";

// Lengths of the file header and of the largest information header.
inline constexpr std::size_t kBmpFileHeaderSize = 14;
inline constexpr std::size_t kBmpLargestInfoHeader = 124;

// Information-header sizes by name.
inline constexpr std::uint32_t kBmpCoreHeader = 12;
inline constexpr std::uint32_t kBmpInfoHeader = 40;
inline constexpr std::uint32_t kBmpOs2Header = 64;
inline constexpr std::uint32_t kBmpV4Header = 108;
inline constexpr std::uint32_t kBmpV5Header = 124;

// Compression codes.
inline constexpr std::uint32_t kBmpRgb = 0;
inline constexpr std::uint32_t kBmpRle8 = 1;
inline constexpr std::uint32_t kBmpRle4 = 2;
inline constexpr std::uint32_t kBmpBitFields = 3;

// Colour masks in the order red, green, blue, alpha.
using BmpMasks = std::array<std::uint32_t, 4>;

// The fields of a DIB information header, whatever its size; fields a smaller header does
// not have are 0.
struct BmpInfoHeader {
  std::uint32_t size = 0;
  // Signed 32-bit values; unsigned 16-bit ones in a 12-byte header.
  std::int64_t width = 0;
  // Negative for rows stored from the top.
  std::int64_t height = 0;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = kBmpRgb;
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
  std::uint32_t colors_used = 0;
  // Inside headers of 52 bytes and more (alpha from 56 bytes on).
  BmpMasks masks{};
  // Headers of 108 and 124 bytes.
  std::uint32_t color_space_type = 0;
  // Red X, Y, Z, green X, Y, Z, blue X, Y, Z; fixed point with 30 fraction bits.
  std::array<std::int32_t, 9> endpoints{};
  // Red, green, blue; fixed point with 16 fraction bits.
  std::array<std::uint32_t, 3> gammas{};
  // The 124-byte header: the profile's offset from the header's start, and its size.
  std::uint32_t profile_offset = 0;
  std::uint32_t profile_size = 0;
};

// Reads a whole information header, its size field first; a size other than 12, 40, 52,
// 56, 64, 108 or 124 is refused.
Result<BmpInfoHeader> parse_bmp_info_header(std::span<const std::uint8_t> bytes);

// The picture's size as the header gives it; sides of 0 are left to the size checks.
struct BmpPictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool top_down = false;
};

// A negative width, or the height -2^31 that has no magnitude, is refused; a negative
// height means rows stored from the top.
Result<BmpPictureSize> bmp_picture_size(const BmpInfoHeader& header);

}  // namespace quib
