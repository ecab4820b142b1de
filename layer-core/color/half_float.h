#pragma once

#include <array>
#include <cstdint>

namespace quib {

// IEEE 754 binary16 conversions. Single to half rounds to nearest, ties to even;
// magnitudes beyond the half range become infinity and not-a-number stays a quiet
// not-a-number with the top of its payload. Half to single is exact. The processor's
// conversion instructions serve when it has them; the portable forms give the same bits.

inline constexpr float kHalfFloatMax = 65504.0f;

std::uint16_t float_to_half(float value);
float half_to_float(std::uint16_t half);

// Four singles as four halves in one 64-bit value: the first in bits 0 to 15, the
// second in 16 to 31, the third in 32 to 47, the fourth in 48 to 63.
std::uint64_t pack_half4(float first, float second, float third, float fourth);

// The four halves of such a value widened to singles, in the same order.
std::array<float, 4> unpack_half4(std::uint64_t halves);

std::uint16_t float_to_half_portable(float value);
float half_to_float_portable(std::uint16_t half);

// Whether the processor has the half-float conversion instructions (asked once).
bool has_half_float_instructions();

}  // namespace quib
