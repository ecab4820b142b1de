/*
 * Builds PNG files from raw rows. Each row gets filter byte 0, and the rows are laid out either in
 * sequence or as Adam7 passes. The whole stream is zlib-compressed into a single IDAT chunk. Every
 * chunk gets its length and a CRC-32, and the chunks are written as IHDR, before_data, IDAT,
 * after_data, IEND.
 */
#include "tests/support/png_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace quib::test {

Bytes zlib_compress(const Bytes& bytes) {
  // compressBound is the largest output compress can produce. compress overwrites size with the
  // real length, which the resize then uses.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Bytes out(size);
  if (compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size())) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(size);
  return out;
}

Bytes png_chunk_bytes(const PngChunk& chunk) {
  Bytes type = text_bytes(chunk.type);
  Bytes body = concat({type, chunk.data});
  // The CRC covers the type and data but not the length field.
  uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
  return concat({be32(static_cast<std::uint32_t>(chunk.data.size())), body, be32(static_cast<std::uint32_t>(crc))});
}

namespace {

// The rows of the seven Adam7 passes, each reduced row with its filter byte.
Bytes adam7_passes(const PngFileLayout& layout) {
  // Each entry is {first column, first row, column step, row step}. Pass 2, for example, takes
  // columns 4, 12, ... of rows 0, 8, ....
  static constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  // Bytes per pixel come from the first row's length: a width of 3 with 9-byte rows gives 3. This
  // division holds only for whole-byte pixels.
  std::size_t pixel_bytes = layout.rows.empty() ? 0 : layout.rows[0].size() / layout.width;
  Bytes raw;
  for (const auto& [x0, y0, dx, dy] : kPasses) {
    // A pass whose first column lies outside the image adds no rows and no filter bytes; a
    // 1-pixel-wide image skips passes 2, 4 and 6.
    if (x0 >= layout.width) continue;
    for (std::uint32_t y = y0; y < layout.height; y += dy) {
      raw.push_back(0);
      for (std::uint32_t x = x0; x < layout.width; x += dx) {
        auto pixel = layout.rows[y].begin() + static_cast<std::ptrdiff_t>(x * pixel_bytes);
        raw.insert(raw.end(), pixel, pixel + static_cast<std::ptrdiff_t>(pixel_bytes));
      }
    }
  }
  return raw;
}

Bytes sequential_rows(const PngFileLayout& layout) {
  Bytes raw;
  for (const Bytes& row : layout.rows) {
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  return raw;
}

}  // namespace

Bytes png_file(const PngFileLayout& layout) {
  // IHDR holds width, height, bit depth, colour type, compression 0, filter 0 and the interlace
  // flag.
  Bytes header = concat({be32(layout.width), be32(layout.height),
                         Bytes{layout.bit_depth, layout.color_type, 0, 0, static_cast<std::uint8_t>(layout.interlaced)}});
  Bytes raw = layout.interlaced ? adam7_passes(layout) : sequential_rows(layout);
  // The eight-byte PNG signature.
  Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto append = [&](const PngChunk& chunk) {
    Bytes bytes = png_chunk_bytes(chunk);
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  append({"IHDR", header});
  for (const PngChunk& chunk : layout.before_data) append(chunk);
  append({"IDAT", zlib_compress(raw)});
  for (const PngChunk& chunk : layout.after_data) append(chunk);
  append({"IEND", {}});
  return file;
}

}  // namespace quib::test
