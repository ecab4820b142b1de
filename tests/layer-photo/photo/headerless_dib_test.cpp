/*
 * is_headerless_dib refuses three bytes starting with 40 and accepts them once a fourth byte is
 * appended.
 */
#include "layer-photo/photo/headerless_dib.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::headerless_dib_test {
namespace {

TEST(IsHeaderlessDib, NeedsFourBytes) {
  std::vector<std::uint8_t> three{40, 0, 0};
  EXPECT_FALSE(is_headerless_dib(three));
  three.push_back(0);
  EXPECT_TRUE(is_headerless_dib(three));
}

}  // namespace
}  // namespace quib::headerless_dib_test
