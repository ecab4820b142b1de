/*
 * Checks the planar transform helpers through their return values. The helpers covered are affine
 * and projective inversion, composition and normalisation of 3 x 3 matrices, the squeeze measure
 * of a matrix between two boxes, and mesh warp validation. A refusal reads as a falsy result, so
 * each EXPECT_FALSE line marks an input the helper rejects outright rather than one it maps to a
 * wrong value. The refused inputs include singular matrices, NaN or infinite entries, results
 * beyond 32-bit float range, empty or inverted boxes and malformed knot vectors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "layer-core/projective/affine.h"
#include "layer-core/projective/mesh_warp.h"
#include "layer-core/projective/projective_matrix.h"
#include "layer-core/projective/squeeze_measure.h"

namespace quib::planar_transform_test {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Takes nine entries as three rows of three, with the translation in the third column and the
// projective row last, as the inversion and composition cases show.
ProjectiveMatrix matrix(std::array<float, 9> m) { return ProjectiveMatrix{m}; }

TEST(PlanarTransforms, AffineInversion) {
  // A default Affine is the identity, since it inverts to itself.
  EXPECT_EQ(invert_affine(Affine{}), Affine{});
  // Scales of 2 and 4 invert to 0.5 and 0.25, and the offset (3, -4) becomes (-3 / 2, 4 / 4) =
  // (-1.5, 1).
  EXPECT_EQ(invert_affine(Affine{2, 0, 0, 4, 3, -4}), (Affine{0.5f, 0, 0, 0.25f, -1.5f, 1}));
  EXPECT_EQ(invert_affine(Affine{0, 1, 1, 0, 0, 0}), (Affine{0, 1, 1, 0, 0, 0}));
  // The determinant is 2 * 2 - 4 * 1 = 0, so there is no inverse.
  EXPECT_FALSE(invert_affine(Affine{2, 4, 1, 2, 0, 0}));
  EXPECT_FALSE(invert_affine(Affine{0, 0, 0, 0, 0, 0}));
  // A non-finite entry is refused even when the linear part is invertible.
  EXPECT_FALSE(invert_affine(Affine{1, 0, 0, 1, kNaN, 0}));
  EXPECT_FALSE(invert_affine(Affine{kInfinity, 0, 0, 1, 0, 0}));
  // Invertible in 64 bits, but 1 / 1e-39 exceeds the largest 32-bit float.
  EXPECT_FALSE(invert_affine(Affine{1e-39f, 0, 0, 1e-39f, 0, 0}));
  // At 1e-30 the reciprocal 1e30 is still within 32-bit float range, so the inverse is accepted.
  EXPECT_TRUE(invert_affine(Affine{1e-30f, 0, 0, 1e-30f, 0, 0}));
  // Negative zeros count as zero for the identity test.
  EXPECT_TRUE(is_identity(Affine{1, -0.0f, 0, 1, 0, -0.0f}));
  // Even a translation of 1e-30 leaves the identity, so the test is exact and uses no tolerance.
  EXPECT_FALSE(is_identity(Affine{1, 0, 0, 1, 0, 1e-30f}));
}

TEST(PlanarTransforms, ProjectiveInversionCompositionAndNormalisation) {
  EXPECT_EQ(invert_projective(ProjectiveMatrix{}), ProjectiveMatrix{});
  // Scale 2 with translation (4, 6) inverts to scale 0.5 with translation (-4 / 2, -6 / 2) = (-2,
  // -3).
  EXPECT_EQ(invert_projective(matrix({2, 0, 4, 0, 2, 6, 0, 0, 1})), matrix({0.5f, 0, -2, 0, 0.5f, -3, 0, 0, 1}));
  // The second row is twice the first, so the matrix is singular.
  EXPECT_FALSE(invert_projective(matrix({1, 2, 3, 2, 4, 6, 0, 0, 1})));
  EXPECT_FALSE(invert_projective(matrix({kNaN, 0, 0, 0, 1, 0, 0, 0, 1})));
  // Translating, then scaling: x goes to 2 (x + 1).
  EXPECT_EQ(compose_projective(matrix({1, 0, 1, 0, 1, 0, 0, 0, 1}), matrix({2, 0, 0, 0, 2, 0, 0, 0, 1})),
            matrix({2, 0, 2, 0, 2, 0, 0, 0, 1}));
  // A bottom-right element of −2 is divided by 2, the largest magnitude of the bottom row,
  // so every sign stays.
  EXPECT_EQ(compose_projective(ProjectiveMatrix{}, matrix({1, 0, 0, 0, 1, 0, 0, 0, -2})),
            matrix({0.5f, 0, 0, 0, 0.5f, 0, 0, 0, -1}));
  // The bottom row's largest magnitude is 2, and dividing 2I by it gives the identity.
  EXPECT_EQ(normalize_projective({2, 0, 0, 0, 2, 0, 0, 0, 2}), ProjectiveMatrix{});
  // The bottom row (-3, 0, 0) has largest magnitude 3, and dividing by 3 keeps the minus sign in
  // the first slot.
  EXPECT_EQ(normalize_projective({3, 0, 0, 0, 3, 0, -3, 0, 0}), matrix({1, 0, 0, 0, 1, 0, -1, 0, 0}));
  // An all-zero bottom row gives no scale to divide by, so the matrix is refused.
  EXPECT_FALSE(normalize_projective({1, 0, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(normalize_projective({1, 0, 0, 0, 1, 0, 0, 0, std::nan("")}));
  // After division by the bottom-row scale of 1, an entry of 1e300 is far outside 32-bit float
  // range, so it is refused.
  EXPECT_FALSE(normalize_projective({1e300, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(PlanarTransforms, SqueezeMeasure) {
  const AxisBox small{0, 0, 256, 256};
  const AxisBox large{0, 0, 4096, 4096};
  // Scales both axes by 1/1000.
  const ProjectiveMatrix shrink = matrix({0.001f, 0, 0, 0, 0.001f, 0, 0, 0, 1});
  // The identity needs at most two tiles a side.
  EXPECT_EQ(squeeze_measure(ProjectiveMatrix{}, large, large, 1), 4.0);
  // A 256 x 256 target spans one tile a side, which caps the measure.
  EXPECT_EQ(squeeze_measure(ProjectiveMatrix{}, small, small, 1), 1.0);
  // A strong shrink still cannot pass the one-tile cap of a 256 x 256 target.
  EXPECT_EQ(squeeze_measure(shrink, small, small, 1), 1.0);
  // Scaling by 1/1000: about 1008 pixels of need, ceil(1008 / 256) + 1 = 5 tiles a side.
  EXPECT_EQ(squeeze_measure(shrink, large, large, 1), 25.0);
  // A singular matrix has no measure.
  EXPECT_FALSE(squeeze_measure(matrix({1, 2, 0, 2, 4, 0, 0, 0, 1}), large, large, 1));
  EXPECT_FALSE(squeeze_measure(ProjectiveMatrix{}, kEmptyBox, large, 1));
  // The fields are read as min x, min y, max x, max y, so a min x of 10 above a max x of 0 is an
  // inverted box.
  EXPECT_FALSE(squeeze_measure(ProjectiveMatrix{}, large, AxisBox{10, 0, 0, 10}, 1));
  EXPECT_FALSE(squeeze_measure(ProjectiveMatrix{}, AxisBox{0, 0, kInfinity, 10}, large, 1));
}

TEST(PlanarTransforms, MeshWarpGrid) {
  // Builds a warp from two knot vectors, the given count of default control points and an identity
  // affine.
  auto mesh = [](std::vector<float> u, std::vector<float> v, std::size_t points) {
    return MeshWarp{std::move(u), std::move(v), std::vector<MeshPoint>(points), Affine{}};
  };
  std::vector<float> knots_33;
  // The last knot is set to exactly 1 so that rounding cannot leave it short of the end.
  for (int i = 0; i < 33; ++i) knots_33.push_back(i == 32 ? 1.0f : static_cast<float>(i) / 32);
  std::vector<float> knots_34;
  for (int i = 0; i < 34; ++i) knots_34.push_back(i == 33 ? 1.0f : static_cast<float>(i) / 33);
  MeshWarp singular = mesh({0, 1}, {0, 1}, 16);
  singular.affine = Affine{0, 0, 0, 0, 0, 0};
  MeshWarp unplaced = mesh({0, 1}, {0, 1}, 16);
  // Only this point's y is NaN; every other point keeps its default.
  unplaced.control_points[5].y = kNaN;
  struct Case {
    const char* name;
    MeshWarp mesh;
    bool valid;
  };
  // Each axis needs 3 (knots - 1) + 1 control points, and the grid holds the product: 2 knots give
  // 4 points, 3 give 7 and 33 give 97. So 2 x 2 knots need 16 points. The cases also show that
  // knots must rise from exactly 0 to exactly 1, in steps no smaller than 2^-16, with at most 33
  // knots per axis.
  for (const Case& c : std::vector<Case>{
           {"2 x 2 knots, 16 points", mesh({0, 1}, {0, 1}, 16), true},
           {"2 x 2 knots, 15 points", mesh({0, 1}, {0, 1}, 15), false},
           {"3 x 2 knots, 7 x 4 points", mesh({0, 0.5f, 1}, {0, 1}, 28), true},
           {"a step of exactly 2^-16", mesh({0, 0x1p-16f, 1}, {0, 1}, 28), true},
           {"a step of 2^-17", mesh({0, 0x1p-17f, 1}, {0, 1}, 28), false},
           {"falling knots", mesh({0, 0.6f, 0.5f, 1}, {0, 1}, 40), false},
           {"not starting at 0", mesh({0.1f, 1}, {0, 1}, 16), false},
           {"not ending at 1", mesh({0, 0.9f}, {0, 1}, 16), false},
           {"a NaN knot", mesh({0, kNaN, 1}, {0, 1}, 28), false},
           {"33 knots", mesh(knots_33, {0, 1}, 97 * 4), true},
           {"34 knots", mesh(knots_34, {0, 1}, 100 * 4), false},
           {"one knot", mesh({0}, {0, 1}, 4), false},
           {"a singular affine", singular, false},
           {"a NaN control point", unplaced, false},
       }) {
    // The case name goes into the failure message so the failing row can be named.
    EXPECT_EQ(check_mesh_warp(c.mesh), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace quib::planar_transform_test
