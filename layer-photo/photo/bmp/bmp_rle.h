#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/bmp/bmp_info_header.h"
#include "layer-photo/photo/bmp/bmp_palette.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

// Decodes run-length coded palette indices, 8 bits (RLE8) or 4 bits (RLE4), from the
// reader's position into `pixels`: 8-bit RGB rows from the top. Pixels the stream skips
// (a delta, an early end of line or of the bitmap) take palette entry 0; runs past a
// row's end are cut there. Decoding stops at the end-of-bitmap code or after the last row;
// data that ends before either fails with the reader's end-of-file text.
Status decode_bmp_rle(BufferedReader& reader, unsigned bit_count, const BmpPalette& palette,
                      const BmpPictureSize& size, std::span<std::uint8_t> pixels);

}  // namespace quib
