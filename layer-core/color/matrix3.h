#pragma once

#include <array>

namespace quib {

// A vector of three doubles and a row-major 3 × 3 matrix, the shapes every
// colour conversion here works in.
using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;

inline constexpr Matrix3 kIdentityMatrix3 = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// Component i is the dot product of row i with the vector.
Vector3 apply_matrix3(const Matrix3& matrix, const Vector3& vector);

// The product left × right: applying it equals applying right, then left.
Matrix3 multiply_matrix3(const Matrix3& left, const Matrix3& right);

// The adjugate divided by the determinant. The determinant is not tested:
// a singular matrix yields infinite or not-a-number entries for the caller to test.
Matrix3 invert_matrix3(const Matrix3& matrix);

// Each of the three vectors multiplied by the matrix.
std::array<Vector3, 3> map_primaries(const Matrix3& matrix, const std::array<Vector3, 3>& vectors);

}  // namespace quib
