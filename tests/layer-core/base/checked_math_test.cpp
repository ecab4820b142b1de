/*
 * Tests checked_add and checked_mul, which return nullopt on overflow; the saturating forms, which
 * clamp to the type's maximum or to zero; and size_add and size_mul, which fail with "Image size
 * overflow".
 */
#include "layer-core/base/checked_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace quib::checked_math_test {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(CheckedMath, ReportsOverflowAtTheTopOfTheRange) {
  EXPECT_EQ(checked_add<std::uint64_t>(kMax - 1, 1), kMax);
  EXPECT_EQ(checked_add<std::uint64_t>(kMax, 1), std::nullopt);
  // 2^32 × (2^32 − 1) = 2^64 − 2^32, which equals the maximum minus (2^32 − 1) and so still fits.
  EXPECT_EQ(checked_mul<std::uint64_t>(std::uint64_t{1} << 32, (std::uint64_t{1} << 32) - 1),
            kMax - ((std::uint64_t{1} << 32) - 1));
  EXPECT_EQ(checked_mul<std::uint64_t>(std::uint64_t{1} << 32, std::uint64_t{1} << 32), std::nullopt);
  // 65536 × 65536 is 2^32, one past what 32 bits hold.
  EXPECT_EQ(checked_mul<std::uint32_t>(65536, 65536), std::nullopt);
}

TEST(CheckedMath, SaturatesInsteadOfWrapping) {
  EXPECT_EQ(saturating_add<std::uint64_t>(kMax, 5), kMax);
  EXPECT_EQ(saturating_mul<std::uint64_t>(kMax / 2, 3), kMax);
  EXPECT_EQ(saturating_sub<std::uint64_t>(3, 5), 0u);
  EXPECT_EQ(saturating_sub<std::uint64_t>(5, 3), 2u);
}

TEST(CheckedMath, SizeProductsCarryTheOverflowText) {
  // Takes any number of factors: 256 × 256 × 4 × 2 = 524288.
  EXPECT_EQ(size_mul(256, 256, 4, 2).value(), 524288u);
  // 2^40 × 2^20 × 16 is 2^64, one past the 64-bit range.
  auto overflow = size_mul(std::uint64_t{1} << 40, std::uint64_t{1} << 20, 16);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(), "Image size overflow");
  EXPECT_EQ(size_add(kMax, 1).error(), "Image size overflow");
}

}  // namespace
}  // namespace quib::checked_math_test
