/*
 * Checks crc32_of against the standard check value, against zlib's crc32_z on seeded random data
 * of many lengths, and for continuation, where passing the previous result as the second argument
 * over consecutive pieces gives the one-pass value.
 */
#include "layer-core/base/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

namespace quib::crc32_test {
namespace {

// Starting from 0 gives zlib's CRC of the bytes alone.
std::uint32_t zlib_crc32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

std::vector<std::uint8_t> random_bytes(std::size_t length, unsigned seed) {
  // A fixed seed makes the bytes the same on every run; each length uses its own value as the
  // seed.
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(length);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

TEST(Crc32, GivesThePublishedCheckValue) {
  std::string_view check = "123456789";
  // 0xCBF43926 is the published CRC-32 of the ASCII digits 1 to 9; empty input gives 0.
  EXPECT_EQ(crc32_of({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(crc32_of({}), 0u);
}

// Lengths around the widths the carry-less folding works in, and a long run.
TEST(Crc32, EqualsZlibForEveryLength) {
  for (std::size_t length : {1u, 3u, 15u, 16u, 17u, 63u, 64u, 65u, 255u, 256u, 1000u, 65537u, 1u << 22}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> bytes = random_bytes(length, static_cast<unsigned>(length));
    EXPECT_EQ(crc32_of(bytes), zlib_crc32(bytes));
  }
}

// Empty pieces, even without an address, keep the running value.
TEST(Crc32, ContinuesOverPiecesEmptyOnesIncluded) {
  std::vector<std::uint8_t> bytes = random_bytes(5000, 7);
  std::span<const std::uint8_t> all(bytes);
  // Repeated cuts make empty pieces at the start, the middle and the very end of the data.
  const std::size_t cuts[] = {0, 0, 1, 1, 100, 4096, 4096, 5000, 5000};
  std::uint32_t crc = 0;
  // Each piece starts from the previous piece's value, so the final value should match the single
  // pass over all 5000 bytes.
  for (std::size_t i = 1; i < std::size(cuts); ++i) crc = crc32_of(all.subspan(cuts[i - 1], cuts[i] - cuts[i - 1]), crc);
  EXPECT_EQ(crc, zlib_crc32(bytes));
}

}  // namespace
}  // namespace quib::crc32_test
