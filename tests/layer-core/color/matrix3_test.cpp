/*
 * Checks the 3×3 helpers with a matrix whose inverse has integer entries and determinant one.
 * Every product, inverse and application is therefore exact, so results can be compared with
 * EXPECT_EQ.
 */
#include "layer-core/color/matrix3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quib::matrix3_test {
namespace {

// A matrix with a hand-computed inverse: det = 1·(1·0 − 4·6) − 2·(0·0 − 4·5) + 3·(0·6 − 1·5) = 1.
constexpr Matrix3 kMatrix = {{{1, 2, 3}, {0, 1, 4}, {5, 6, 0}}};
constexpr Matrix3 kInverse = {{{-24, 18, 5}, {20, -15, -4}, {-5, 4, 1}}};

TEST(Matrix3, AppliesRowsAsDotProducts) {
  // Rows dotted with (1, −1, 2) give 1 − 2 + 6 = 5, −1 + 8 = 7 and 5 − 6 = −1.
  EXPECT_EQ(apply_matrix3(kMatrix, {1, -1, 2}), (Vector3{5, 7, -1}));
}

TEST(Matrix3, MultipliesInApplicationOrder) {
  const Vector3 v = {0.5, -2, 3};
  EXPECT_EQ(apply_matrix3(multiply_matrix3(kMatrix, kInverse), v), v);
  const Vector3 twice = apply_matrix3(multiply_matrix3(kMatrix, kMatrix), v);
  EXPECT_EQ(twice, apply_matrix3(kMatrix, apply_matrix3(kMatrix, v)));
}

TEST(Matrix3, InvertsWithTheAdjugate) {
  EXPECT_EQ(invert_matrix3(kMatrix), kInverse);
  EXPECT_EQ(invert_matrix3(kIdentityMatrix3), kIdentityMatrix3);
}

TEST(Matrix3, SingularMatrixGivesNonFiniteEntries) {
  // The second row is twice the first, so the determinant is zero and at least one entry must come
  // out infinite or NaN.
  const Matrix3 singular = {{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}};
  const Matrix3 inverse = invert_matrix3(singular);
  bool any_non_finite = false;
  for (const auto& row : inverse)
    for (double entry : row) any_non_finite = any_non_finite || !std::isfinite(entry);
  EXPECT_TRUE(any_non_finite);
}

TEST(Matrix3, MapsEachPrimary) {
  // Each input row comes back multiplied by the matrix, so the unit vectors pick out the matrix's
  // columns.
  const auto mapped = map_primaries(kMatrix, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
  EXPECT_EQ(mapped[0], (Vector3{1, 0, 5}));
  EXPECT_EQ(mapped[1], (Vector3{2, 1, 6}));
  EXPECT_EQ(mapped[2], (Vector3{3, 4, 0}));
}

}  // namespace
}  // namespace quib::matrix3_test
