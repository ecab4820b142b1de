#pragma once

#include <array>

#include "layer-core/color/matrix3.h"
#include "layer-core/color/working_space.h"

namespace quib {

// The transfer curves of the working spaces, in double precision. Each applies to the
// magnitude and gives back the input's sign, so negative values mirror the curve.

// Encoded value to linear light.
double decode_transfer(double encoded, WorkingSpace space);

// Linear light to encoded value.
double encode_transfer(double linear, WorkingSpace space);

// The curves applied to each channel of an RGB triple.
Vector3 decode_rgb(const Vector3& encoded, WorkingSpace space);
Vector3 encode_rgb(const Vector3& linear, WorkingSpace space);

// Encoded RGB to linear RGB, each channel widened and decoded.
Vector3 transfer_to_linear(const std::array<float, 3>& encoded, WorkingSpace space);

// Linear RGB to encoded RGB, computed in double precision, then narrowed.
std::array<float, 3> transfer_from_linear(const std::array<float, 3>& linear, WorkingSpace space);

}  // namespace quib
