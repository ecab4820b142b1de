/*
 * Fixed-size linear algebra for the colour code. Matrix–vector and matrix–matrix products are
 * written out as dot products. Inversion divides the adjugate by the determinant, and three
 * vectors can be mapped through one matrix in order.
 */
#include "layer-core/color/matrix3.h"

namespace quib {

Vector3 apply_matrix3(const Matrix3& matrix, const Vector3& vector) {
  Vector3 result{};
  for (int row = 0; row < 3; ++row)
    result[row] =
        matrix[row][0] * vector[0] + matrix[row][1] * vector[1] + matrix[row][2] * vector[2];
  return result;
}

Matrix3 multiply_matrix3(const Matrix3& left, const Matrix3& right) {
  Matrix3 result{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      result[row][column] = left[row][0] * right[0][column] + left[row][1] * right[1][column] +
                            left[row][2] * right[2][column];
  return result;
}

Matrix3 invert_matrix3(const Matrix3& m) {
  // Cofactors of the transposed matrix, that is the adjugate, row by row.
  const Matrix3 adjugate = {{
      {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
       m[0][1] * m[1][2] - m[0][2] * m[1][1]},
      {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
       m[0][2] * m[1][0] - m[0][0] * m[1][2]},
      {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
       m[0][0] * m[1][1] - m[0][1] * m[1][0]},
  }};
  const double determinant =
      m[0][0] * adjugate[0][0] + m[0][1] * adjugate[1][0] + m[0][2] * adjugate[2][0];
  Matrix3 inverse{};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      inverse[row][column] = adjugate[row][column] / determinant;
  return inverse;
}

std::array<Vector3, 3> map_primaries(const Matrix3& matrix, const std::array<Vector3, 3>& vectors) {
  // The order is kept, so entry i of the result is vectors[i] times the matrix.
  return {apply_matrix3(matrix, vectors[0]), apply_matrix3(matrix, vectors[1]),
          apply_matrix3(matrix, vectors[2])};
}

}  // namespace quib
