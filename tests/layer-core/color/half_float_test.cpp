#include "layer-core/color/half_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace quib::half_float_test {
namespace {

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct KnownHalf {
  float value;
  std::uint16_t half;
};

// Bit patterns of IEEE 754 binary16 (checked against Python's struct 'e' packing, which
// rounds to nearest even, and for not-a-number against the processor's conversion).
const KnownHalf kKnownHalves[] = {
    {0.0f, 0x0000},
    {-0.0f, 0x8000},
    {1.0f, 0x3C00},
    {-2.0f, 0xC000},
    {0.1f, 0x2E66},
    {1.0f / 3.0f, 0x3555},
    {65504.0f, 0x7BFF},   // largest finite half
    {65519.99f, 0x7BFF},  // just below the overflow midpoint
    {65520.0f, 0x7C00},   // midpoint to 65536: ties to even is infinity
    {-1e6f, 0xFC00},
    {std::numeric_limits<float>::infinity(), 0x7C00},
    {-std::numeric_limits<float>::infinity(), 0xFC00},
    {0x1p-24f, 0x0001},  // smallest subnormal
    {-0x1p-24f, 0x8001},
    {0x1p-25f, 0x0000},  // tie between 0 and 2^-24: even is 0
    {0x1.8p-25f, 0x0001},
    {0x3p-25f, 0x0002},             // tie between 1 and 2 units: even is 2
    {0x3FFp-24f, 0x03FF},           // largest subnormal
    {0x1p-14f - 0x1p-25f, 0x0400},  // tie between the largest subnormal and 2^-14
    {0x1p-14f, 0x0400},             // smallest normal
    {1.00048828125f, 0x3C00},       // 1 + 2^-11, a tie: even neighbour 1.0
    {1.00146484375f, 0x3C02},       // 1 + 3·2^-11, a tie: even neighbour 1 + 2^-9
    {0x1.002002p+0f, 0x3C01},       // one float above that tie rounds up
    {std::numeric_limits<float>::denorm_min(), 0x0000},
    {-std::numeric_limits<float>::denorm_min(), 0x8000},
    {from_bits(0x7FC0'0000), 0x7E00},  // quiet not-a-number
    {from_bits(0x7F80'0001), 0x7E00},  // signalling, payload below the kept bits
    {from_bits(0x7FA0'0000), 0x7F00},  // signalling, payload kept and made quiet
    {from_bits(0xFFFF'FFFF), 0xFFFF},
};

TEST(HalfFloat, KnownBitPatterns) {
  for (const auto& known : kKnownHalves) {
    SCOPED_TRACE(::testing::Message() << std::hexfloat << known.value << " bits 0x" << std::hex
                                      << std::bit_cast<std::uint32_t>(known.value));
    EXPECT_EQ(float_to_half_portable(known.value), known.half);
    EXPECT_EQ(float_to_half(known.value), known.half);
  }
}

// The value of every finite non-negative half, decoded by its definition; the index is the
// bit pattern, and the values ascend with it.
std::vector<double> finite_half_values() {
  std::vector<double> values;
  for (int bits = 0; bits < 0x7C00; ++bits) {
    const int exponent = bits >> 10;
    const int mantissa = bits & 0x3FF;
    values.push_back(exponent == 0 ? std::ldexp(mantissa, -24)
                                   : std::ldexp(1024 + mantissa, exponent - 25));
  }
  return values;
}

// Rounds a finite float to the nearest half by searching the table, ties to the even pattern.
std::uint16_t reference_half(const std::vector<double>& values, float value) {
  const std::uint16_t sign = std::signbit(value) ? 0x8000 : 0;
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude >= 65520.0) return sign | 0x7C00;
  if (magnitude >= values.back()) return sign | 0x7BFF;
  const auto above = std::lower_bound(values.begin(), values.end(), magnitude);
  auto index = static_cast<std::uint16_t>(above - values.begin());
  if (index > 0 && *above != magnitude) {
    const double to_lower = magnitude - values[index - 1];
    const double to_upper = *above - magnitude;
    if (to_lower < to_upper || (to_lower == to_upper && (index & 1))) --index;
  }
  return sign | index;
}

// Floats around every half: the half itself, its neighbours, the midpoint to the next half
// and that midpoint's neighbours, with both signs; then a stride through all bit patterns.
std::vector<float> conversion_probes() {
  std::vector<float> probes;
  const float top = std::numeric_limits<float>::infinity();
  for (int bits = 0; bits < 0x7C00; ++bits) {
    const float value = half_to_float_portable(static_cast<std::uint16_t>(bits));
    const float next = half_to_float_portable(static_cast<std::uint16_t>(bits + 1));
    const float midpoint = (value + next) / 2;  // exact: a half needs 11 of a float's 24 bits
    for (float probe : {value, std::nextafter(value, top), std::nextafter(value, -top), midpoint,
                        std::nextafter(midpoint, top), std::nextafter(midpoint, -top)}) {
      probes.push_back(probe);
      probes.push_back(-probe);
    }
  }
  for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFF; bits += 4099)
    probes.push_back(from_bits(static_cast<std::uint32_t>(bits)));
  return probes;
}

TEST(HalfFloat, RoundsToNearestEvenEverywhere) {
  const std::vector<double> values = finite_half_values();
  int mismatches = 0;
  for (float probe : conversion_probes()) {
    const std::uint16_t portable = float_to_half_portable(probe);
    if (!std::isnan(probe) && portable != reference_half(values, probe) && ++mismatches < 10)
      ADD_FAILURE() << std::hexfloat << probe << " gives 0x" << std::hex << portable;
    // The instruction path, when present, must give the same bits for every input.
    if (float_to_half(probe) != portable && ++mismatches < 10)
      ADD_FAILURE() << "paths differ for bits 0x" << std::hex
                    << std::bit_cast<std::uint32_t>(probe);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(HalfFloat, NotANumberStaysQuietAndKeepsSignAndPayloadTop) {
  for (std::uint32_t bits :
       {0x7F80'0001u, 0x7FC0'0000u, 0x7FBF'E000u, 0xFF80'2000u, 0xFFC0'0001u}) {
    const float nan = from_bits(bits);
    const std::uint16_t expected =
        static_cast<std::uint16_t>((bits >> 16 & 0x8000) | 0x7E00 | (bits & 0x7F'FFFF) >> 13);
    EXPECT_EQ(float_to_half_portable(nan), expected) << std::hex << bits;
    EXPECT_EQ(float_to_half(nan), expected) << std::hex << bits;
  }
}

TEST(HalfFloat, WidensEveryHalfExactly) {
  const std::vector<double> values = finite_half_values();
  for (int bits = 0; bits <= 0xFFFF; ++bits) {
    const auto half = static_cast<std::uint16_t>(bits);
    const float widened = half_to_float_portable(half);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(half_to_float(half)),
              std::bit_cast<std::uint32_t>(widened))
        << std::hex << bits;
    const int magnitude = bits & 0x7FFF;
    ASSERT_EQ(std::signbit(widened), (bits & 0x8000) != 0);
    if (magnitude < 0x7C00) {
      ASSERT_EQ(std::fabs(static_cast<double>(widened)), values[magnitude]) << std::hex << bits;
    } else if (magnitude == 0x7C00) {
      ASSERT_TRUE(std::isinf(widened));
    } else {
      // Not-a-number: quiet, the half's payload at the top of the float's.
      const std::uint32_t widened_bits = std::bit_cast<std::uint32_t>(widened);
      ASSERT_TRUE(std::isnan(widened));
      ASSERT_EQ(widened_bits & 0x7F'FFFF, 0x40'0000u | static_cast<std::uint32_t>(bits & 0x3FF)
                                                           << 13);
    }
  }
}

TEST(HalfFloat, PacksFourValuesInOrder) {
  const float values[] = {1.0f, -2.0f, 65504.0f, -0.0f};
  EXPECT_EQ(pack_half4(values[0], values[1], values[2], values[3]), 0x8000'7BFF'C000'3C00u);
  for (const auto& known : kKnownHalves) {
    SCOPED_TRACE(::testing::Message() << std::hexfloat << known.value);
    const std::uint64_t packed = pack_half4(0.5f, known.value, -known.value, 1.0f);
    EXPECT_EQ(packed & 0xFFFF, 0x3800u);
    EXPECT_EQ(packed >> 16 & 0xFFFF, known.half);
    EXPECT_EQ(packed >> 32 & 0xFFFF, float_to_half_portable(-known.value));
    EXPECT_EQ(packed >> 48, 0x3C00u);
  }
}

TEST(HalfFloat, UnpacksFourHalvesInOrder) {
  const std::array<float, 4> unpacked = unpack_half4(0x8000'7BFF'C000'3C00u);
  EXPECT_EQ(unpacked, (std::array<float, 4>{1.0f, -2.0f, 65504.0f, -0.0f}));
  EXPECT_TRUE(std::signbit(unpacked[3]));
  for (std::uint32_t bits = 0; bits <= 0xFFFF; bits += 3) {
    const std::uint64_t halves = bits | std::uint64_t{bits ^ 0x8000} << 16 |
                                 std::uint64_t{0xFFFF - bits} << 32 | std::uint64_t{bits} << 48;
    const std::array<float, 4> widened = unpack_half4(halves);
    for (int lane = 0; lane < 4; ++lane) {
      const auto half = static_cast<std::uint16_t>(halves >> (16 * lane));
      ASSERT_EQ(std::bit_cast<std::uint32_t>(widened[lane]),
                std::bit_cast<std::uint32_t>(half_to_float_portable(half)))
          << std::hex << half;
    }
  }
}

// The kernel lists "f16c" among a processor's flags only when the system can use it.
TEST(HalfFloat, FindsTheConversionInstructionsWhereTheKernelDoes) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line) && !line.starts_with("flags")) {
  }
  if (line.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
  std::istringstream flags(line.substr(line.find(':') + 1));
  bool listed = std::find(std::istream_iterator<std::string>(flags), std::istream_iterator<std::string>(),
                          "f16c") != std::istream_iterator<std::string>();
  EXPECT_EQ(has_half_float_instructions(), listed);
}

}  // namespace
}  // namespace quib::half_float_test
