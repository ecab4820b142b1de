#pragma once

#include <cstdint>
#include <optional>

namespace quib::hevc {

struct PictureSize {
  std::uint32_t width;
  std::uint32_t height;

  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The settings of one decoding run.
struct DecoderConfig {
  // Bytes the decoder may use; every SPS is tested against it.
  std::uint64_t memory_budget = 0;
  // The cropped picture size every SPS must give, when the container states one.
  std::optional<PictureSize> expected_size;
  // Accept only IRAP pictures made of I slices.
  bool require_still = true;
};

}  // namespace quib::hevc
