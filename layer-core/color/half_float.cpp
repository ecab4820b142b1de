#include "layer-core/color/half_float.h"

#include <bit>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quib {
namespace {

constexpr std::uint32_t kFloatAbsMask = 0x7FFF'FFFF;
constexpr std::uint32_t kFloatInfinity = 0x7F80'0000;
// Singles from this magnitude up (65520, halfway between 65504 and 65536) round to infinity.
constexpr std::uint32_t kHalfOverflow = 0x477F'F000;
// 2^-14, the smallest normal half.
constexpr std::uint32_t kHalfNormalMin = 0x3880'0000;
// Moves the exponent bias from 127 to 15.
constexpr std::uint32_t kRebias = (127 - 15) << 23;

// Drops the low `shift` bits of `value`, rounding to nearest with ties to even.
constexpr std::uint32_t shift_round_even(std::uint32_t value, unsigned shift) {
  const std::uint32_t kept = value >> shift;
  const std::uint32_t rest = value & ((1u << shift) - 1);
  const std::uint32_t half = 1u << (shift - 1);
  return kept + ((rest > half || (rest == half && (kept & 1))) ? 1 : 0);
}

// The magnitude bits of a half below 2^-14: a multiple of 2^-24, possibly 0, or the
// smallest normal when it rounds up to it.
std::uint32_t subnormal_half_bits(std::uint32_t magnitude) {
  const std::uint32_t exponent = magnitude >> 23;
  // Below 2^-25 every value rounds to zero (float subnormals included).
  if (exponent < 102) return 0;
  const std::uint32_t significand = (magnitude & 0x7F'FFFF) | 0x80'0000;
  return shift_round_even(significand, 126 - exponent);
}

#if defined(__x86_64__)
__attribute__((target("f16c"))) std::uint16_t float_to_half_instruction(float value) {
  return static_cast<std::uint16_t>(_cvtss_sh(value, _MM_FROUND_TO_NEAREST_INT));
}

__attribute__((target("f16c"))) float half_to_float_instruction(std::uint16_t half) {
  return _cvtsh_ss(half);
}

__attribute__((target("f16c"))) std::uint64_t pack_half4_instruction(float first, float second,
                                                                     float third, float fourth) {
  const __m128i halves =
      _mm_cvtps_ph(_mm_setr_ps(first, second, third, fourth), _MM_FROUND_TO_NEAREST_INT);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves));
}

__attribute__((target("f16c"))) std::array<float, 4> unpack_half4_instruction(
    std::uint64_t halves) {
  std::array<float, 4> singles;
  _mm_storeu_ps(singles.data(), _mm_cvtph_ps(_mm_cvtsi64_si128(static_cast<long long>(halves))));
  return singles;
}
#endif

}  // namespace

bool has_half_float_instructions() {
#if defined(__x86_64__)
  // The conversions are VEX-encoded: the processor must have them and the system must
  // save the AVX register state (the same test as for AVX itself).
  static const bool available = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    constexpr unsigned kNeeded = bit_F16C | bit_AVX | bit_OSXSAVE;
    if ((ecx & kNeeded) != kNeeded) return false;
    unsigned xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    constexpr unsigned kSseAndAvxState = 0x6;
    return (xcr0_low & kSseAndAvxState) == kSseAndAvxState;
  }();
  return available;
#else
  return false;
#endif
}

std::uint16_t float_to_half_portable(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
  const std::uint32_t magnitude = bits & kFloatAbsMask;
  std::uint32_t half;
  if (magnitude > kFloatInfinity)
    half = 0x7E00 | ((magnitude & 0x7F'FFFF) >> 13);  // quiet, with the top of the payload
  else if (magnitude >= kHalfOverflow)
    half = 0x7C00;
  else if (magnitude < kHalfNormalMin)
    half = subnormal_half_bits(magnitude);
  else
    half = shift_round_even(magnitude - kRebias, 13);  // a carry moves into the exponent
  return static_cast<std::uint16_t>(sign | half);
}

float half_to_float_portable(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1F;
  const std::uint32_t mantissa = half & 0x3FF;
  if (exponent == 0x1F) {
    // Not-a-number comes back quiet, as the conversion instruction gives it.
    const std::uint32_t quiet = mantissa != 0 ? 0x40'0000 : 0;
    return std::bit_cast<float>(sign | kFloatInfinity | quiet | (mantissa << 13));
  }
  if (exponent == 0) {
    // mantissa × 2^-24, exact in a float.
    const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
    return std::bit_cast<float>(sign | std::bit_cast<std::uint32_t>(magnitude));
  }
  return std::bit_cast<float>(sign | (((exponent + 112) << 23) | (mantissa << 13)));
}

std::uint16_t float_to_half(float value) {
#if defined(__x86_64__)
  if (has_half_float_instructions()) return float_to_half_instruction(value);
#endif
  return float_to_half_portable(value);
}

float half_to_float(std::uint16_t half) {
#if defined(__x86_64__)
  if (has_half_float_instructions()) return half_to_float_instruction(half);
#endif
  return half_to_float_portable(half);
}

std::uint64_t pack_half4(float first, float second, float third, float fourth) {
#if defined(__x86_64__)
  if (has_half_float_instructions()) return pack_half4_instruction(first, second, third, fourth);
#endif
  return static_cast<std::uint64_t>(float_to_half_portable(first)) |
         static_cast<std::uint64_t>(float_to_half_portable(second)) << 16 |
         static_cast<std::uint64_t>(float_to_half_portable(third)) << 32 |
         static_cast<std::uint64_t>(float_to_half_portable(fourth)) << 48;
}

std::array<float, 4> unpack_half4(std::uint64_t halves) {
#if defined(__x86_64__)
  if (has_half_float_instructions()) return unpack_half4_instruction(halves);
#endif
  return {half_to_float_portable(static_cast<std::uint16_t>(halves)),
          half_to_float_portable(static_cast<std::uint16_t>(halves >> 16)),
          half_to_float_portable(static_cast<std::uint16_t>(halves >> 32)),
          half_to_float_portable(static_cast<std::uint16_t>(halves >> 48))};
}

}  // namespace quib
