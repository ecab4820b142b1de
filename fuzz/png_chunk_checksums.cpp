/*
 * Walks the chunks after the PNG signature and, with zlib, recomputes each chunk's CRC-32 over its
 * type and data. Each result is written big-endian into that chunk's CRC field. The walk stops at
 * the first chunk whose declared length would run past the buffer.
 */
#include "fuzz/png_chunk_checksums.h"

#include <zlib.h>

#include <cstring>

namespace quib::fuzz {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t load_be32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void store_be32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

void repair_png_chunk_checksums(std::uint8_t* data, std::size_t size) {
  if (size < sizeof kPngSignature || std::memcmp(data, kPngSignature, sizeof kPngSignature) != 0) return;
  std::size_t at = sizeof kPngSignature;
  // Length, type, data and CRC must all be inside the file.
  while (size - at >= 12 && load_be32(data + at) <= size - at - 12) {
    const std::size_t length = load_be32(data + at);
    const std::uint8_t* typed = data + at + 4;
    // The CRC covers the 4 type bytes and the data, not the length field.
    const uLong crc = crc32(crc32(0, nullptr, 0), typed, static_cast<uInt>(length + 4));
    store_be32(data + at + 8 + length, static_cast<std::uint32_t>(crc));
    at += length + 12;
  }
}

}  // namespace quib::fuzz
