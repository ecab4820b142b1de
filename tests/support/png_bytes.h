#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builders.h"

namespace quib::test {

struct PngChunk {
  std::string type;
  Bytes data;
};

// A PNG file assembled chunk by chunk, for cases a fixture tool cannot make: raw rows
// (filter byte 0 is added to each), compressed with zlib, with the chunks given placed
// before the image data and after it. Bit depths below 8 are not interlaced here.
struct PngFileLayout {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t bit_depth = 8;
  std::uint8_t color_type = 2;
  bool interlaced = false;
  // The picture's rows, unfiltered; an interlaced image is cut into its seven passes.
  std::vector<Bytes> rows = {};
  std::vector<PngChunk> before_data = {};
  std::vector<PngChunk> after_data = {};
};

Bytes png_file(const PngFileLayout& layout);

// One chunk's bytes: length, type, data and CRC.
Bytes png_chunk_bytes(const PngChunk& chunk);

Bytes zlib_compress(const Bytes& bytes);

}  // namespace quib::test
