/*
 * Converts one stored BMP pixel row into 8-bit RGB or RGBA, picking a template by bit count so
 * that each inner loop has its bit width and byte stride fixed at compile time. Palette rows take
 * packed indices out of bytes and look them up, 24- and 32-bit rows reorder their bytes, and
 * bit-field rows widen each field of a little-endian value. The output span's size sets how many
 * pixels are written.
 */
#include "layer-photo/photo/bmp/bmp_rows.h"

#include <algorithm>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

template <unsigned Bits>
void unpack_indices(std::span<const std::uint8_t> row, const BmpPalette& palette, std::span<std::uint8_t> out) {
  // Index x is in byte x / kPerByte, the leftmost in the high bits: at 4 bits, x = 3 reads byte 1
  // with shift (2 − 1 − 1) × 4 = 0, its low nibble; at 1 bit, x = 0 shifts by 7.
  constexpr unsigned kPerByte = 8 / Bits;
  constexpr unsigned kIndexMask = (1u << Bits) - 1;
  std::size_t width = out.size() / kBmpColorBytes;
  for (std::size_t x = 0; x < width; ++x) {
    unsigned shift = (kPerByte - 1 - x % kPerByte) * Bits;
    std::uint32_t index = (row[x / kPerByte] >> shift) & kIndexMask;
    const BmpColor& color = palette.color(index);
    std::copy(color.begin(), color.end(), out.begin() + x * kBmpColorBytes);
  }
}

template <unsigned BytesPerPixel>
void unpack_bgr(std::span<const std::uint8_t> row, std::span<std::uint8_t> out) {
  std::size_t width = out.size() / kBmpColorBytes;
  const std::uint8_t* in = row.data();
  std::uint8_t* to = out.data();
  // The input steps 3 or 4 bytes per pixel, so a 32-bit pixel's fourth byte is skipped; in[2],
  // in[1], in[0] turn blue, green, red into red, green, blue.
  for (std::size_t x = 0; x < width; ++x, in += BytesPerPixel, to += kBmpColorBytes) {
    to[0] = in[2];
    to[1] = in[1];
    to[2] = in[0];
  }
}

// The next little-endian pixel of the row, which holds one for every output pixel (0 past
// its end, which is never reached).
template <unsigned BytesPerPixel>
std::uint32_t next_pixel(ByteReader& pixels) {
  if constexpr (BytesPerPixel == 2) return value_if_ok(pixels.u16_le()).value_or(0);
  return value_if_ok(pixels.u32_le()).value_or(0);
}

template <unsigned BytesPerPixel, std::size_t Channels>
void unpack_fields(std::span<const std::uint8_t> row, const BmpFieldLayout& layout, std::span<std::uint8_t> out) {
  std::size_t width = out.size() / Channels;
  ByteReader pixels(row);
  for (std::size_t x = 0; x < width; ++x) {
    std::uint32_t pixel = next_pixel<BytesPerPixel>(pixels);
    // Field c fills channel c, so the layout's fields are taken in output channel order.
    for (std::size_t c = 0; c < Channels; ++c) out[x * Channels + c] = layout.fields[c].widen(pixel);
  }
}

}  // namespace

void unpack_indexed_row(std::span<const std::uint8_t> row, unsigned bit_count, const BmpPalette& palette,
                        std::span<std::uint8_t> out) {
  switch (bit_count) {
    case 1: return unpack_indices<1>(row, palette, out);
    case 4: return unpack_indices<4>(row, palette, out);
    // Any bit count other than 1 or 4 is read as 8 bits per index.
    default: return unpack_indices<8>(row, palette, out);
  }
}

void unpack_bgr_row(std::span<const std::uint8_t> row, unsigned bit_count, std::span<std::uint8_t> out) {
  if (bit_count == 24) return unpack_bgr<3>(row, out);
  unpack_bgr<4>(row, out);
}

void unpack_field_row(std::span<const std::uint8_t> row, unsigned bit_count, const BmpFieldLayout& layout,
                      std::span<std::uint8_t> out) {
  // 32 bits reads 4-byte pixels and any other count 2-byte pixels; alpha picks four output
  // channels instead of three.
  bool wide = bit_count == 32;
  if (layout.has_alpha()) return wide ? unpack_fields<4, 4>(row, layout, out) : unpack_fields<2, 4>(row, layout, out);
  wide ? unpack_fields<4, 3>(row, layout, out) : unpack_fields<2, 3>(row, layout, out);
}

}  // namespace quib
