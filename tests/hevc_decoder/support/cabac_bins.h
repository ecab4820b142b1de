#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/cabac/context_set.h"
#include "tests/hevc_decoder/support/bit_writer.h"

namespace quib::hevc::test {

inline constexpr int kBypass = -1;

// One bin to encode: a context slot, or kBypass.
struct Bin {
  int context;
  unsigned value;
};

// Encoded bins followed by a terminate bin of 1, and the context states after them.
struct EncodedBins {
  BitWriter writer;
  ContextSet contexts;
};

// The bins encoded from the contexts of a slice of `slice_type` at SliceQpY 30.
EncodedBins encode_bins(const std::vector<Bin>& bins, std::uint8_t slice_type);

std::vector<Bin> concat(std::initializer_list<std::vector<Bin>> parts);

}  // namespace quib::hevc::test
