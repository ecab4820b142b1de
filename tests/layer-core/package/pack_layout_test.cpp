#include "layer-core/package/pack_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace quib {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// CRC values are Python's zlib.crc32.
TEST(PackLayout, ExtendingCombinesTheChecksumsOfTheBytesInOrder) {
  PackLayout pack;
  ASSERT_TRUE(extend_pack(pack, 2, 0x9e83486d));  // "ab"
  ASSERT_TRUE(extend_pack(pack, 0, 0));           // nothing
  ASSERT_TRUE(extend_pack(pack, 3, 0x8999971f));  // "cde"
  EXPECT_EQ(pack.length, 5u);
  EXPECT_EQ(pack.crc32, 0x8587d865u);  // "abcde"
}

TEST(PackLayout, LengthBeyond64BitsLeavesThePackUnchanged) {
  PackLayout pack;
  ASSERT_TRUE(extend_pack(pack, 2, 0x9e83486d));
  EXPECT_FALSE(extend_pack(pack, kMax - 1, 0x1234));
  EXPECT_EQ(pack.length, 2u);
  EXPECT_EQ(pack.crc32, 0x9e83486du);
  // The largest length that still fits, longer than zlib's signed lengths reach.
  ASSERT_TRUE(extend_pack(pack, kMax - 2, 0x1234));
  EXPECT_EQ(pack.length, kMax);
}

TEST(PackLayout, LocationNamesTheTilePack) {
  EXPECT_TRUE(package_json_eq(
      pack_location("17"), PackageJson::object({{"offset", PackageJson::text("17")},
                                                {"pack", PackageJson::text("data/tiles-1.bin")}})));
}

}  // namespace
}  // namespace quib
