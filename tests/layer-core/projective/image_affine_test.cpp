/*
 * Exercises the numeric checks on an image placement affine. check_image_bounds reports one
 * failure message per placement, exact_products_equal compares two products without rounding, and
 * check_image_affine feeds normalised columns to image_affine_inverse.
 */
#include "layer-core/projective/image_affine.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quib::image_affine_test {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns a status into 'ok' or its error text, so each case compares a single string.
std::string status_text(const Status& status) { return status ? "ok" : status.error(); }

TEST(ImageAffine, PlacementChecksInTheirOrder) {
  struct Case {
    const char* name;
    ImageAffine affine;
    std::uint32_t side;
    const char* expected;
  };
  // a·d and b·c round to the same double but differ as real numbers.
  const ImageAffine rounded_equal{0x1.c386bbc204f8ap+0, 0x1.2265b1f236eb0p+0, 0x1.d8f16ad9ac27cp+0,
                                  0x1.302bdc3b32343p+0, 0, 0};
  // The order shows in the cases: a singular matrix with an infinite translation reports the
  // nonfinite error, not the singular one. For the far corners, 1e304 × 131072 is about 1.3e309,
  // past the largest double, while 1e303 × 131072 is about 1.3e308 and still fits.
  for (const Case& c : std::vector<Case>{
           {"identity", ImageAffine{}, 100, "ok"},
           {"columns of very different scale", {1e300, 0, 0, 1e-300, 0, 0}, 1, "ok"},
           {"products equal only after rounding", rounded_equal, 1, "ok"},
           {"2, 4, 1, 2", {2, 4, 1, 2, 0, 0}, 1, "Singular image affine placement"},
           {"1, 0, 0, 0", {1, 0, 0, 0, 0, 0}, 1, "Singular image affine placement"},
           {"negative products of equal magnitude", {-2, 4, -1, 2, 0, 0}, 1, "Singular image affine placement"},
           {"infinite translation of a singular matrix", {1, 0, 0, 0, kInfinity, 0}, 1,
            "Nonfinite image affine placement"},
           {"NaN translation", {1, 0, 0, 1, 0, kNaN}, 1, "Nonfinite image affine placement"},
           {"a coefficient that underflows in its column", {1e308, 1e-320, 0, 1, 0, 0}, 1,
            "Image affine coefficients exceed numerical support"},
           {"a product that underflows is still no zero", {0, 1e-300, 1e-300, 5, 0, 0}, 1,
            "Image affine inverse exceeds numerical support"},
           {"next doubles above 1 cancel after normalising", {1 + 0x1p-52, 1 + 0x1p-51, 1, 1 + 0x1p-52, 0, 0}, 1,
            "Image affine determinant exceeds numerical support"},
           {"an inverse translation that overflows", {1e-300, 0, 0, 1e-300, 1e300, 0}, 1,
            "Image affine inverse exceeds numerical support"},
           {"a far corner that overflows", {1e304, 0, 0, 1e304, 0, 0}, 131072,
            "Image affine bounds exceed numerical support"},
           {"a far corner just inside the range", {1e303, 0, 0, 1e303, 0, 0}, 131072, "ok"},
       }) {
    EXPECT_EQ(status_text(check_image_bounds(c.affine, c.side, c.side)), c.expected) << c.name;
  }
}

TEST(ImageAffine, ProductsComparedExactly) {
  EXPECT_TRUE(exact_products_equal(2, 2, 4, 1));
  EXPECT_TRUE(exact_products_equal(-2, 2, 4, -1));
  // -2·2 is -4 but 4·1 is 4, so equal magnitudes with different signs are not equal products.
  EXPECT_FALSE(exact_products_equal(-2, 2, 4, 1));
  EXPECT_TRUE(exact_products_equal(0, 5, -0.0, 7));
  // 1e-300·1e-300 rounds to zero as a double, yet the exact product is not zero.
  EXPECT_FALSE(exact_products_equal(0, 5, 1e-300, 1e-300));
  // Products of 105 and 106 bits that stand for the same number.
  EXPECT_TRUE(exact_products_equal(1.5, 1.5, 2.25, 1));
  // The smallest subnormal times 4 is exactly 0x1p-1072.
  EXPECT_TRUE(exact_products_equal(0x1p-1074, 4, 0x1p-1072, 1));
  EXPECT_FALSE(exact_products_equal(0x1.c386bbc204f8ap+0, 0x1.302bdc3b32343p+0, 0x1.2265b1f236eb0p+0,
                                    0x1.d8f16ad9ac27cp+0));
}

TEST(ImageAffine, InverseOfTheNormalisedColumns) {
  ImageAffine placement{2, 0, 0, 4, 6, -8};
  NormalizedAffine normalized = check_image_affine(placement).value();
  EXPECT_EQ(normalized.first_scale, 2);
  EXPECT_EQ(normalized.second_scale, 4);
  // Dividing out the scales 2 and 4 leaves a unit determinant.
  EXPECT_EQ(normalized.determinant, 1);
  ImageAffine inverse = image_affine_inverse(normalized, placement.e, placement.f);
  // The inverse diagonal is 0.5 and 0.25, and its translation is -(0.5·6) = -3 and -(0.25·-8) = 2.
  EXPECT_EQ(inverse, (ImageAffine{0.5, 0, 0, 0.25, -3, 2}));
}

}  // namespace
}  // namespace quib::image_affine_test
