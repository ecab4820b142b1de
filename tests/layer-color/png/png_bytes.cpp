/*
 * Builds PNG files byte by byte for tests. Integers are written big-endian, and each chunk is
 * framed as length, type, data and a CRC-32. png_file lays out the signature, then IHDR, then the
 * caller's chunks before and after one zlib-compressed IDAT, then IEND. The rows must already hold
 * packed samples of the declared depth and colour type, because nothing here converts them.
 */
#include "tests/layer-color/png/png_bytes.h"

#include <zlib.h>

#include <stdexcept>

namespace quib::test {

Bytes be32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes zlib_compress(const Bytes& bytes) {
  // compressBound gives the worst-case output size, so a single compress call always has room; the
  // vector is then shrunk to the length zlib reports.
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
  // The CRC covers the type and data but not the length field, as the PNG format requires.
  uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
  return concat({be32(static_cast<std::uint32_t>(chunk.data.size())), body, be32(static_cast<std::uint32_t>(crc))});
}

Bytes png_file(const PngSpec& spec) {
  Bytes header = concat({be32(spec.width), be32(spec.height),
                         Bytes{spec.bit_depth, spec.color_type, 0, 0, static_cast<std::uint8_t>(spec.interlaced)}});
  Bytes raw;
  for (const Bytes& row : spec.rows) {
    // Filter type 0 comes before each row, so the decoder reads the row bytes unchanged.
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  }
  Bytes file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto append = [&](const PngChunk& chunk) {
    Bytes bytes = png_chunk_bytes(chunk);
    file.insert(file.end(), bytes.begin(), bytes.end());
  };
  append({"IHDR", header});
  for (const PngChunk& chunk : spec.before_data) append(chunk);
  append({"IDAT", zlib_compress(raw)});
  for (const PngChunk& chunk : spec.after_data) append(chunk);
  append({"IEND", {}});
  return file;
}

}  // namespace quib::test
