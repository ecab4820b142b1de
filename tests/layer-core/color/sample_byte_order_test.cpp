/*
 * Checks that reverse_u16_byte_order swaps each adjacent byte pair in place and leaves a trailing
 * odd byte untouched.
 */
#include "layer-core/color/sample_byte_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::sample_byte_order_test {
namespace {

TEST(ReverseU16ByteOrder, LeavesAnOddLastByte) {
  std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
  reverse_u16_byte_order(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{2, 1, 4, 3, 5}));
}

}  // namespace
}  // namespace quib::sample_byte_order_test
