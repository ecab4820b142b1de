#pragma once

#include <cstdint>

namespace quib {

// The three process arguments, in command-line order.
struct PhotoDecoderArguments {
  std::uint64_t max_decoded_bytes = 0;
  std::uint64_t codec_memory_budget = 0;
  std::uint32_t max_dimension = 0;
};

}  // namespace quib
