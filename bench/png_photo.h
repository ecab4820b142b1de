#pragma once

// The photo-like PNG files of the PNG benchmarks, made in memory with libpng, and libpng's
// bare decode of such a file.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace quib::bench {

constexpr std::uint32_t kPhotoWidth = 6000;
constexpr std::uint32_t kPhotoHeight = 4000;

struct PngMemoryOutput {
  std::vector<std::uint8_t> bytes;
};

inline void write_png_to_memory(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<PngMemoryOutput*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + length);
}

// A photo-like picture: smooth gradients with sensor noise, so that it compresses as a
// camera picture does rather than as flat colour.
inline std::vector<std::uint8_t> photo_row(std::uint32_t y, int channels, int bit_depth, std::mt19937& noise) {
  int sample_bytes = bit_depth / 8;
  std::vector<std::uint8_t> row(std::size_t{kPhotoWidth} * channels * sample_bytes);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (std::uint32_t x = 0; x < kPhotoWidth; ++x) {
    for (int c = 0; c < channels; ++c) {
      double level = c == 3 ? 1.0 : 0.5 + 0.25 * std::sin(x * 0.002 * (c + 1)) + 0.2 * std::cos(y * 0.003 * (c + 2));
      int value = static_cast<int>(level * ((1 << bit_depth) - 1)) + grain(noise) * (bit_depth == 16 ? 257 : 1);
      value = std::clamp(value, 0, (1 << bit_depth) - 1);
      std::size_t at = (std::size_t{x} * channels + c) * sample_bytes;
      if (bit_depth == 16) {
        row[at] = static_cast<std::uint8_t>(value >> 8);
        row[at + 1] = static_cast<std::uint8_t>(value);
      } else {
        row[at] = static_cast<std::uint8_t>(value);
      }
    }
  }
  return row;
}

// A 6000 x 4000 photo-like PNG: PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_RGBA, 8 or 16 bits.
inline std::vector<std::uint8_t> encode_photo(int color_type, int bit_depth) {
  int channels = color_type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  PngMemoryOutput out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("encoding the benchmark photo failed");
  png_set_write_fn(png, &out, write_png_to_memory, nullptr);
  png_set_IHDR(png, info, kPhotoWidth, kPhotoHeight, bit_depth, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::mt19937 noise(7);
  for (std::uint32_t y = 0; y < kPhotoHeight; ++y) png_write_row(png, photo_row(y, channels, bit_depth, noise).data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.bytes;
}

struct PngMemoryInput {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

inline void read_png_from_memory(png_structp png, png_bytep data, std::size_t length) {
  auto* in = static_cast<PngMemoryInput*>(png_get_io_ptr(png));
  if (in->bytes->size() - in->at < length) png_error(png, "end of data");
  std::memcpy(data, in->bytes->data() + in->at, length);
  in->at += length;
}

// What libpng decodes: the picture's size, its row length and its sample size in bytes.
struct PngRowShape {
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t row_bytes = 0;
  std::size_t sample_bytes = 0;
};

// libpng alone over a PNG in memory: palettes and low depths expanded, 16-bit samples
// little-endian when asked. `make_consumer(shape)` gives the consumer of the rows: row y is
// decoded into `consumer.into(y)`, then `consumer.done(y)` is called. Returns the consumer.
template <typename MakeConsumer>
auto decode_png_rows(const std::vector<std::uint8_t>& file, bool little_endian, MakeConsumer make_consumer) {
  PngMemoryInput in{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("bare decode failed");
  png_set_read_fn(png, &in, read_png_from_memory);
  png_read_info(png, info);
  png_set_expand(png);
  std::size_t sample_bytes = png_get_bit_depth(png, info) == 16 ? 2 : 1;
  if (little_endian && sample_bytes == 2) png_set_swap(png);
  png_read_update_info(png, info);
  auto consumer = make_consumer(PngRowShape{.width = png_get_image_width(png, info),
                                            .height = png_get_image_height(png, info),
                                            .row_bytes = png_get_rowbytes(png, info),
                                            .sample_bytes = sample_bytes});
  for (std::size_t y = 0; y < png_get_image_height(png, info); ++y) {
    png_read_row(png, consumer.into(y), nullptr);
    consumer.done(y);
  }
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  return consumer;
}

}  // namespace quib::bench
