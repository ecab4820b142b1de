/*
 * Checks the byte-plane shuffle. split_byte_planes gathers byte k of every pixel into plane k, and
 * unshuffle_tile_bytes puts the bytes back in pixel order. The tests cover a worked 6-byte case
 * and a 3-byte width. They also check that the default and portable splits agree for every width
 * from 1 to 16 bytes, with and without a short tail.
 */
#include "layer-core/raster/byte_planes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::byte_planes_test {
namespace {

TEST(BytePlanes, ByteKOfPixelPMovesToPlaneK) {
  // Three pixels of six bytes (RGB, 16 bits): pixel p byte k is 10p + k.
  std::vector<std::uint8_t> pixels;
  for (int p = 0; p < 3; ++p)
    for (int k = 0; k < 6; ++k) pixels.push_back(static_cast<std::uint8_t>(10 * p + k));
  std::vector<std::uint8_t> planes(pixels.size());
  split_byte_planes(pixels, 6, planes);
  // Plane k holds byte k of pixels 0, 1 and 2 in turn, so plane 0 reads 0, 10, 20.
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
  // Pixels {1, 2, 3} and {4, 5, 6} give the planes {1, 4}, {2, 5} and {3, 6}.
  EXPECT_EQ(planes, (std::vector<std::uint8_t>{1, 4, 2, 5, 3, 6}));
}

TEST(BytePlanes, ShuffledAndPortableSplitsAgree) {
  // Counts with and without a tail of fewer than 16 pixels.
  for (std::uint32_t bpp = 1; bpp <= 16; ++bpp)
    for (std::size_t count : {std::size_t{65536}, std::size_t{37}, std::size_t{5}}) {
      std::vector<std::uint8_t> pixels(count * bpp);
      // The fill varies both within and across pixels, so a misplaced byte would show.
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
      std::vector<std::uint8_t> fast(pixels.size()), portable(pixels.size()), back(pixels.size());
      split_byte_planes(pixels, bpp, fast);
      split_byte_planes_portable(pixels, bpp, portable);
      // The width and count go into the message to name the failing combination.
      EXPECT_EQ(fast, portable) << "bpp " << bpp << " count " << count;
      unshuffle_tile_bytes(fast, bpp, back);
      EXPECT_EQ(back, pixels) << "bpp " << bpp << " count " << count;
    }
}

}  // namespace
}  // namespace quib::byte_planes_test
