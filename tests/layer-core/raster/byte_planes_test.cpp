#include "layer-core/raster/byte_planes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib {
namespace {

TEST(BytePlanes, ByteKOfPixelPMovesToPlaneK) {
  // Three pixels of six bytes (RGB, 16 bits): pixel p byte k is 10p + k.
  std::vector<std::uint8_t> pixels;
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 6; ++k) pixels.push_back(static_cast<std::uint8_t>(10 * p + k));
  std::vector<std::uint8_t> planes(pixels.size());
  split_byte_planes(pixels, 6, planes);
  EXPECT_EQ(planes, (std::vector<std::uint8_t>{0, 10, 20, 1, 11, 21, 2, 12, 22,
                                               3, 13, 23, 4, 14, 24, 5, 15, 25}));
  std::vector<std::uint8_t> back(pixels.size());
  unshuffle_tile_bytes(planes, 6, back);
  EXPECT_EQ(back, pixels);
}

TEST(BytePlanes, UncommonWidthsTakeTheGeneralPath) {
  std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6};
  std::vector<std::uint8_t> planes(6);
  split_byte_planes(pixels, 3, planes);
  EXPECT_EQ(planes, (std::vector<std::uint8_t>{1, 4, 2, 5, 3, 6}));
}

}  // namespace
}  // namespace quib
