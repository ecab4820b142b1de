#pragma once

#include <cstdint>

#include "layer-core/base/result.h"

namespace quib {

// The placement of an image in 64-bit floats: image pixel (x, y) to document position
// (a·x + c·y + e, b·x + d·y + f). The columns are (a, b) and (c, d); the default is the identity.
struct ImageAffine {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;

  // Coefficients compared by value.
  bool operator==(const ImageAffine&) const = default;
};

// A placement whose columns were divided by their largest magnitudes s1 and s2, with the
// normalised determinant a·d − b·c of the divided columns.
struct NormalizedAffine {
  double a = 0;
  double b = 0;
  double c = 0;
  double d = 0;
  double determinant = 0;
  double first_scale = 0;
  double second_scale = 0;
};

inline constexpr char kNonfiniteImageAffine[] = "Nonfinite image affine placement";
inline constexpr char kSingularImageAffine[] = "Singular image affine placement";
inline constexpr char kImageAffineCoefficients[] = "Image affine coefficients exceed numerical support";
inline constexpr char kImageAffineDeterminant[] = "Image affine determinant exceeds numerical support";
inline constexpr char kImageAffineInverse[] = "Image affine inverse exceeds numerical support";
inline constexpr char kImageAffineBounds[] = "Image affine bounds exceed numerical support";

// Whether x·y equals z·w exactly, as the products of real numbers (no rounding).
bool exact_products_equal(double x, double y, double z, double w);

// Finite coefficients, a·d and b·c exactly different, columns that survive their
// normalisation and a normalised determinant that is not 0.
Result<NormalizedAffine> check_image_affine(const ImageAffine& affine);

// The inverse placement computed on the normalised columns: the linear part d/det, −b/det,
// −c/det, a/det, and the translation minus that part applied to (e, f), one fused
// multiply-add per component. Not checked for finiteness.
ImageAffine image_affine_inverse(const NormalizedAffine& normalized, double e, double f);

// check_image_affine, then all six inverse coefficients finite.
Status check_image_affine_inverse(const ImageAffine& affine);

// check_image_affine_inverse, then the four corners of a width × height image map to
// finite positions.
Status check_image_bounds(const ImageAffine& affine, std::uint32_t width, std::uint32_t height);

}  // namespace quib
