/*
 * Builds the matrices between working spaces from the chromaticity table: each space's RGB to XYZ,
 * Bradford adaptation between whites, and the destination's inverted RGB-to-XYZ matrix. These are
 * composed into one matrix, which convert_encoded_rgb applies between decoding with the source
 * curve and encoding with the destination curve.
 */
#include "layer-core/color/working_space.h"

#include "layer-core/color/transfer_curve.h"

namespace quib {

Matrix3 working_space_rgb_to_xyz(WorkingSpace space) {
  return rgb_to_xyz_matrix(working_space_primaries(space), working_space_white(space));
}

Matrix3 primaries_to_working_space_matrix(const Primaries& source_primaries,
                                          Chromaticity source_white, WorkingSpace destination) {
  const Matrix3 source_to_xyz = rgb_to_xyz_matrix(source_primaries, source_white);
  const Matrix3 adaptation = bradford_adaptation(source_white, working_space_white(destination));
  const Matrix3 xyz_to_destination = invert_matrix3(working_space_rgb_to_xyz(destination));
  // Applied rightmost first: source RGB to XYZ, then white adaptation, then XYZ to destination
  // RGB.
  return multiply_matrix3(xyz_to_destination, multiply_matrix3(adaptation, source_to_xyz));
}

Matrix3 working_space_matrix(WorkingSpace source, WorkingSpace destination) {
  // Returning the constant makes equal spaces give an exact identity rather than a rounded matrix
  // product.
  if (source == destination) return kIdentityMatrix3;
  return primaries_to_working_space_matrix(working_space_primaries(source),
                                           working_space_white(source), destination);
}

Matrix3 working_space_matrix_absolute(WorkingSpace source, WorkingSpace destination) {
  if (source == destination) return kIdentityMatrix3;
  // There is no adaptation step, so XYZ passes unchanged from source to destination.
  return multiply_matrix3(invert_matrix3(working_space_rgb_to_xyz(destination)),
                          working_space_rgb_to_xyz(source));
}

Matrix3 rec2020_to_srgb_matrix() {
  return primaries_to_working_space_matrix(kRec2020Primaries, kD65White, WorkingSpace::Srgb);
}

Vector3 convert_encoded_rgb(WorkingSpace source, WorkingSpace destination, const Vector3& rgb) {
  if (source == destination) return rgb;
  return encode_rgb(
      apply_matrix3(working_space_matrix(source, destination), decode_rgb(rgb, source)),
      destination);
}

}  // namespace quib
