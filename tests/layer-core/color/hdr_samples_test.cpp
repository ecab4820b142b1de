/*
 * Exercises the HDR sample checks at three levels. hdr_pixel_to_f16 packs one float RGBA pixel
 * into four halves. check_hdr_pixel validates one pixel against a storage format.
 * check_float_samples scans raw little-endian sample bytes through a PixelDescriptor. Each case
 * pairs its input with expected bits or an exact error string, so the texts of kCoverage and
 * kRange are themselves checked. Several cases pin the order of checks: the format is judged
 * before the values, and the finite-and-coverage rule is reported before the storage range rule.
 */
#include "layer-core/color/hdr_samples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quib::hdr_samples_test {
namespace {

// Shared by non-finite red, green or blue and by coverage outside [0, 1], NaN coverage included.
constexpr char kCoverage[] = "HDR requires finite RGB and coverage between zero and one";
// Reported for any component whose magnitude exceeds 65504, the largest finite half, even when it
// would round back to 65504.
constexpr char kRange[] = "HDR RGB exceeds the selected storage range";
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The rows fix the packed layout: red in bits 0–15, green 16–31, blue 32–47 and coverage 48–63.
// For example, red 65504 with coverage 1 gives 0x3C00'0000'0000'7BFF.
struct PixelCase {
  std::string name;
  float r, g, b, a;
  std::uint64_t packed;  // expected half bits, when the pixel is accepted
  std::string error;
};

// Half patterns: 1.0 0x3C00, 65504 0x7BFF, −65504 0xFBFF, −0 0x8000, 0.5 0x3800.
const PixelCase kPixelCases[] = {
    {"largest half", 65504.0f, 0.0f, 0.0f, 1.0f, 0x3C00'0000'0000'7BFFu, ""},
    {"negative largest, no coverage", -65504.0f, 0.0f, 0.0f, 0.0f, 0x0000'0000'0000'FBFFu, ""},
    {"negative zero coverage", 0.5f, 1.0f, -0.0f, -0.0f, 0x8000'8000'3C00'3800u, ""},
    {"tie rounds to even", 1.00048828125f, 0.0f, 0.0f, 1.0f, 0x3C00'0000'0000'3C00u, ""},
    {"just above the range", 65504.01f, 0.0f, 0.0f, 1.0f, 0, kRange},
    {"rounds inside but refused", 0.0f, 65519.0f, 0.0f, 1.0f, 0, kRange},
    {"negative beyond the range", 0.0f, 0.0f, -70000.0f, 1.0f, 0, kRange},
    {"coverage above one", 0.0f, 0.0f, 0.0f, 1.0000001f, 0, kCoverage},
    {"negative coverage", 0.0f, 0.0f, 0.0f, -0.25f, 0, kCoverage},
    {"nan red", kNan, 0.0f, 0.0f, 1.0f, 0, kCoverage},
    {"nan green", 0.0f, kNan, 0.0f, 1.0f, 0, kCoverage},
    {"infinite blue", 0.0f, 0.0f, -kInfinity, 1.0f, 0, kCoverage},
    {"nan coverage", 0.0f, 0.0f, 0.0f, kNan, 0, kCoverage},
    {"coverage before range", 1e6f, 0.0f, 0.0f, 2.0f, 0, kCoverage},
};

// "tie rounds to even" is 1 + 2^-11, exactly halfway between 1.0 and the next half, so it must
// land on the even pattern 0x3C00. "rounds inside but refused" is 65519, below the 65520 midpoint,
// so it would round to 65504; it is still rejected because the range test looks at the float
// itself.
TEST(HdrSamples, PixelToHalfFloats) {
  for (const auto& test : kPixelCases) {
    SCOPED_TRACE(test.name);
    const auto packed = hdr_pixel_to_f16(test.r, test.g, test.b, test.a);
    if (test.error.empty()) {
      // ASSERT keeps *packed below from being read off a failed result, and it ends the whole loop
      // at the first such case.
      ASSERT_TRUE(packed) << packed.error();
      EXPECT_EQ(*packed, test.packed);
    } else {
      ASSERT_FALSE(packed);
      EXPECT_EQ(packed.error(), test.error);
    }
  }
}

// Integer formats are refused before any value is examined, even a NaN red. F32 has no range limit
// but still applies the finiteness and coverage rule.
TEST(HdrSamples, CheckPixelAgainstAFormat) {
  struct Case {
    SampleFormat format;
    float r, a;
    std::string error;
  };
  const Case cases[] = {
      {SampleFormat::U8, 0.5f, 1.0f, "Expected floating-point storage"},
      {SampleFormat::U16, kNan, 1.0f, "Expected floating-point storage"},
      {SampleFormat::F16, 65504.0f, 1.0f, ""},
      {SampleFormat::F16, 65504.01f, 1.0f, kRange},
      {SampleFormat::F32, 1e30f, 1.0f, ""},
      {SampleFormat::F32, -std::numeric_limits<float>::max(), 0.0f, ""},
      {SampleFormat::F32, kInfinity, 1.0f, kCoverage},
      {SampleFormat::F32, 1.0f, 1.0000001f, kCoverage},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(::testing::Message() << sample_format_name(test.format) << " " << test.r);
    const Status status = check_hdr_pixel(test.format, test.r, 0.0f, 0.0f, test.a);
    EXPECT_EQ(status ? "" : status.error(), test.error);
  }
}

// Encoding defaults to Linear, the only encoding the float checks accept.
constexpr PixelDescriptor float_descriptor(AlphaMode alpha, std::uint8_t channels,
                                           std::uint8_t bits,
                                           SampleEncoding encoding = SampleEncoding::Linear) {
  return {SampleKind::Float, encoding, alpha, channels, bits};
}

void append_half(std::vector<std::uint8_t>& bytes, std::uint16_t half) {
  bytes.push_back(static_cast<std::uint8_t>(half & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(half >> 8));
}

void append_single(std::vector<std::uint8_t>& bytes, float value) {
  // bit_cast keeps the exact float bits, infinities and NaN included, and the 0, 8, 16, 24 shifts
  // write them low byte first.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(bits >> shift));
}

std::string check_text(const PixelDescriptor& descriptor, const std::vector<std::uint8_t>& bytes) {
  const Status status = check_float_samples(descriptor, bytes);
  return status ? "" : status.error();
}

// Sixteen zero bytes make one valid RGBA f32 pixel, so each refusal here comes from the descriptor
// alone. The refused descriptors are: gray without alpha, four channels without alpha, three with
// alpha, premultiplied alpha, depths other than 16 or 32, and non-linear encodings.
TEST(HdrSamples, DescriptorsThatCannotHoldFloats) {
  const std::vector<std::uint8_t> one_pixel(16, 0);
  const PixelDescriptor invalid[] = {
      float_descriptor(AlphaMode::None, 1, 32),
      float_descriptor(AlphaMode::None, 4, 32),
      float_descriptor(AlphaMode::Straight, 3, 32),
      float_descriptor(AlphaMode::PremultipliedLinear, 4, 32),
      float_descriptor(AlphaMode::Straight, 4, 8),
      float_descriptor(AlphaMode::Straight, 4, 64),
      float_descriptor(AlphaMode::Straight, 4, 32, SampleEncoding::Srgb),
      float_descriptor(AlphaMode::Straight, 4, 32, SampleEncoding::Profile),
  };
  for (const auto& descriptor : invalid)
    EXPECT_EQ(check_text(descriptor, one_pixel), "Invalid float descriptor")
        << int(descriptor.channels) << " channels, " << int(descriptor.bits_per_channel) << " bits";
}

TEST(HdrSamples, UnsignedSamplesAreNotChecked) {
  const PixelDescriptor rgb8{SampleKind::Unsigned, SampleEncoding::Srgb, AlphaMode::None, 3, 8};
  // Two bytes are not even one 3-byte pixel, yet they pass: unsigned descriptors skip the scan,
  // length check included.
  EXPECT_EQ(check_text(rgb8, {0xFF, 0xFF}), "");
}

TEST(HdrSamples, BytesMustHoldWholePixels) {
  // 7 bytes against 8 per half RGBA pixel, and next 14 against 12 per f32 RGB pixel, each leave a
  // partial pixel.
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::Straight, 4, 16), std::vector<std::uint8_t>(7)),
            "Incomplete float samples");
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::None, 3, 32), std::vector<std::uint8_t>(14)),
            "Incomplete float samples");
  // Zero bytes hold zero whole pixels and pass.
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::None, 3, 32), {}), "");
}

TEST(HdrSamples, HalfSamplesAreLittleEndianRgba) {
  // 1.5 as a half is 0x3E00; read in the wrong byte order it would be a tiny subnormal.
  std::vector<std::uint8_t> bytes;
  // The halves form two pixels, (1, 1, 1, 1) and (0.5, 0, 0.5, 1.5); only the second breaks the
  // coverage rule.
  for (std::uint16_t half : {0x3C00, 0x3C00, 0x3C00, 0x3C00, 0x3800, 0x0000, 0x3800, 0x3E00})
    append_half(bytes, half);
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::Straight, 4, 16), bytes), kCoverage);
  // Cutting to 8 bytes keeps just the first pixel, which passes.
  bytes.resize(8);
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::Straight, 4, 16), bytes), "");
}

TEST(HdrSamples, HalfInfinityFailsTheCoverageRule) {
  std::vector<std::uint8_t> bytes;
  // 0x7C00 is half positive infinity, placed in green; with no alpha channel, only finiteness can
  // fail.
  for (std::uint16_t half : {0x3C00, 0x7C00, 0x0000}) append_half(bytes, half);
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::None, 3, 16), bytes), kCoverage);
}

TEST(HdrSamples, ThreeSamplesHaveOpaqueCoverage) {
  std::vector<std::uint8_t> bytes;
  for (float value : {1e30f, -2.0f, 0.0f}) append_single(bytes, value);
  // Without alpha the pixel counts as opaque, and f32 RGB is unbounded, so 1e30 and −2 pass.
  EXPECT_EQ(check_text(float_descriptor(AlphaMode::None, 3, 32), bytes), "");
}

TEST(HdrSamples, TwoSamplesAreGrayAndAlpha) {
  const PixelDescriptor gray_alpha = float_descriptor(AlphaMode::Straight, 2, 32);
  std::vector<std::uint8_t> bytes;
  append_single(bytes, 1.5f);  // gray may exceed one
  append_single(bytes, 0.5f);
  EXPECT_EQ(check_text(gray_alpha, bytes), "");
  append_single(bytes, 0.5f);
  append_single(bytes, 1.5f);  // alpha may not
  // The whole buffer is scanned, so the valid first pixel does not rescue it.
  EXPECT_EQ(check_text(gray_alpha, bytes), kCoverage);
}

}  // namespace
}  // namespace quib::hdr_samples_test
