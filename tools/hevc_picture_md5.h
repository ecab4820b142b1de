// MD5 digests of decoded HEVC planes as the decoded picture hash SEI defines them: the
// plane's width × height samples row by row, one byte per sample at 8 bits and two bytes,
// little-endian, above. Shared by tools/hevc_decode and the decoder's tests.
#pragma once

#include <nettle/md5.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "hevc_decoder/state/pixel_data.h"

namespace quib::hevc {

using Md5Digest = std::array<std::uint8_t, MD5_DIGEST_SIZE>;

inline Md5Digest plane_md5(const PixelData& plane, std::size_t stride, std::uint32_t width, std::uint32_t height) {
  md5_ctx context;
  md5_init(&context);
  std::vector<std::uint8_t> row;
  std::visit(
      [&](const auto& samples) {
        for (std::uint32_t y = 0; y < height; ++y) {
          row.clear();
          for (std::uint32_t x = 0; x < width; ++x) {
            auto sample = samples[y * stride + x];
            row.push_back(static_cast<std::uint8_t>(sample & 0xFF));
            if constexpr (sizeof(sample) > 1) row.push_back(static_cast<std::uint8_t>(sample >> 8));
          }
          md5_update(&context, row.size(), row.data());
        }
      },
      plane);
  Md5Digest digest;
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

inline std::string hex_digest(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  return text;
}

}  // namespace quib::hevc
