#pragma once

// A JPEG (quality 90, 4:2:0) of the PNG benchmarks' photo-like 8-bit RGB picture, made in
// memory with libjpeg-turbo, and libjpeg-turbo's bare decode of such a file.

// The JPEG library's headers need the standard C definitions first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/png_photo.h"

namespace quib::bench {

inline std::vector<std::uint8_t> encode_jpeg_photo() {
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = kPhotoWidth;
  encoder.image_height = kPhotoHeight;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  // The defaults sample chroma 2 x 2: 4:2:0.
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 90, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  std::mt19937 noise(7);
  while (encoder.next_scanline < kPhotoHeight) {
    std::vector<std::uint8_t> row = photo_row(encoder.next_scanline, 3, 8, noise);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&encoder, &pointer, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// libjpeg-turbo alone with its default settings: the whole picture into one buffer.
inline std::vector<std::uint8_t> decode_jpeg_photo(const std::vector<std::uint8_t>& file) {
  jpeg_decompress_struct decoder;
  jpeg_error_mgr errors;
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, file.data(), file.size());
  jpeg_read_header(&decoder, TRUE);
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  std::size_t stride = std::size_t{decoder.output_width} * decoder.output_components;
  std::vector<std::uint8_t> picture(stride * decoder.output_height);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW rows[16];
    JDIMENSION first = decoder.output_scanline;
    JDIMENSION count = std::min<JDIMENSION>(16, decoder.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = picture.data() + (first + i) * stride;
    jpeg_read_scanlines(&decoder, rows, count);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return picture;
}

}  // namespace quib::bench
