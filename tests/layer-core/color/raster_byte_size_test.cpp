/*
 * Checks raster_byte_size, which gives width × height × bytes per pixel as a 64-bit count. It
 * returns nullopt when a side is zero, the descriptor is unsupported, or the product does not fit.
 */
#include "layer-core/color/raster_byte_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace quib::raster_byte_size_test {
namespace {

struct SizeCase {
  std::string name;
  PixelDescriptor descriptor;
  std::uint32_t width;
  std::uint32_t height;
  // nullopt means the size is refused.
  std::optional<std::uint64_t> bytes;
};

constexpr auto kFloat = SampleKind::Float;
constexpr auto kUnsigned = SampleKind::Unsigned;
constexpr auto kLinear = SampleEncoding::Linear;
constexpr auto kProfile = SampleEncoding::Profile;
// The largest 32-bit side, used to push the products to the edge of 64 bits.
constexpr std::uint32_t kMaxU32 = 0xFFFF'FFFF;

// (2^32 − 1)^2 is just under 2^64, so it fits at one byte per pixel, but the same sides at 16
// bytes per pixel overflow. Smaller rows: 10 × 10 × 3 × 2 = 600 and 2 × 2 × 4 × 2 = 32.
const SizeCase kSizeCases[] = {
    // 131072 × 131072 × 16 = 2^17 · 2^17 · 2^4 = 2^38.
    {"largest photo, rgba f32",
     {kFloat, kLinear, AlphaMode::Straight, 4, 32},
     131072,
     131072,
     274'877'906'944u},
    {"rgb f16", {kFloat, kLinear, AlphaMode::None, 3, 16}, 10, 10, 600u},
    {"gray u8", {kUnsigned, kProfile, AlphaMode::None, 1, 8}, 3, 5, 15u},
    {"premultiplied rgba u16",
     {kUnsigned, kLinear, AlphaMode::PremultipliedLinear, 4, 16},
     2,
     2,
     32u},
    {"gray alpha u8", {kUnsigned, kProfile, AlphaMode::Straight, 2, 8}, 7, 1, 14u},
    {"largest u32 sides, one byte",
     {kUnsigned, kProfile, AlphaMode::None, 1, 8},
     kMaxU32,
     kMaxU32,
     18'446'744'065'119'617'025u},  // (2^32 − 1)^2
    {"beyond 64 bits",
     {kFloat, kLinear, AlphaMode::Straight, 4, 32},
     kMaxU32,
     kMaxU32,
     std::nullopt},
    {"zero width", {kUnsigned, kProfile, AlphaMode::None, 3, 8}, 0, 5, std::nullopt},
    {"zero height", {kUnsigned, kProfile, AlphaMode::None, 3, 8}, 5, 0, std::nullopt},
    {"two channels without alpha",
     {kUnsigned, kProfile, AlphaMode::None, 2, 8},
     4,
     4,
     std::nullopt},
    {"no channels", {kUnsigned, kProfile, AlphaMode::None, 0, 8}, 4, 4, std::nullopt},
    {"three channels with alpha",
     {kUnsigned, kProfile, AlphaMode::Straight, 3, 8},
     4,
     4,
     std::nullopt},
    {"unsigned 32 bits", {kUnsigned, kLinear, AlphaMode::None, 3, 32}, 4, 4, std::nullopt},
    {"float 8 bits", {kFloat, kLinear, AlphaMode::None, 3, 8}, 4, 4, std::nullopt},
    {"float with a profile", {kFloat, kProfile, AlphaMode::None, 3, 16}, 4, 4, std::nullopt},
    {"float gray", {kFloat, kLinear, AlphaMode::None, 1, 32}, 4, 4, std::nullopt},
};

TEST(RasterByteSize, SizesOfDescriptors) {
  for (const auto& test : kSizeCases)
    EXPECT_EQ(raster_byte_size(test.descriptor, test.width, test.height), test.bytes) << test.name;
}

}  // namespace
}  // namespace quib::raster_byte_size_test
