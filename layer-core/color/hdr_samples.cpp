/*
 * Validates HDR float pixels, one at a time through check_hdr_values or whole buffers through
 * check_float_samples. The buffer path checks the descriptor and picks a template by sample width
 * and channel count. It then decodes each little-endian pixel into four floats and stops at the
 * first pixel that breaks a rule. Colour magnitudes are compared with the storage range, 65504 for
 * F16 and the largest float otherwise, and coverage is compared with [0, 1].
 */
#include "layer-core/color/hdr_samples.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "layer-core/color/half_float.h"

namespace quib {
namespace {

constexpr char kCoverageText[] = "HDR requires finite RGB and coverage between zero and one";
constexpr char kRangeText[] = "HDR RGB exceeds the selected storage range";

// The text of the first rule the pixel breaks, or none.
const char* hdr_pixel_fault(float r, float g, float b, float a, float storage_range) {
  // Within the range means finite too; the usual pixel passes without a branch per test.
  const int passes = int{std::fabs(r) <= storage_range} & int{std::fabs(g) <= storage_range} &
                     int{std::fabs(b) <= storage_range} & int{a >= 0.0f} & int{a <= 1.0f};
  if (passes) [[likely]]
    return nullptr;
  // Reached only by a failing pixel; non-finite values and bad coverage are tested first, so an
  // infinite R reports the coverage text, not the range text.
  const bool finite = std::isfinite(r) && std::isfinite(g) && std::isfinite(b) && std::isfinite(a);
  if (!finite || !(a >= 0.0f && a <= 1.0f)) return kCoverageText;
  if (std::fabs(r) > storage_range || std::fabs(g) > storage_range || std::fabs(b) > storage_range)
    return kRangeText;
  return nullptr;
}

Status check_hdr_values(float r, float g, float b, float a, float storage_range) {
  if (const char* fault = hdr_pixel_fault(r, g, b, a, storage_range)) return fail(fault);
  return {};
}

float storage_range(SampleFormat format) {
  // 65504 is the largest finite half; any other format, F32 included, gets the largest finite
  // float.
  return format == SampleFormat::F16 ? kHalfFloatMax : std::numeric_limits<float>::max();
}

// `Bytes` little-endian bytes as one unsigned value.
template <unsigned Bytes>
std::uint64_t read_little_endian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  // Byte i goes to bits 8i, so the bytes 01 02 read as 0x0201.
  for (unsigned i = 0; i < Bytes; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

// The pixel's samples in order, the missing ones from a (0, 0, 0, 1) start.
template <unsigned SampleBytes, unsigned Channels>
std::array<float, 4> read_samples(const std::uint8_t* bytes) {
  if constexpr (SampleBytes == 2) {
    // All halves are read as one value of 2 × Channels bytes; halves above that are zero and
    // decode to 0.0.
    std::array<float, 4> samples = unpack_half4(read_little_endian<2 * Channels>(bytes));
    // With three channels the fourth half would decode to alpha 0, so it is set to 1.
    if constexpr (Channels == 3) samples[3] = 1.0f;
    return samples;
  } else {
    std::array<float, 4> samples = {0.0f, 0.0f, 0.0f, 1.0f};
    for (unsigned i = 0; i < Channels; ++i)
      samples[i] =
          std::bit_cast<float>(static_cast<std::uint32_t>(read_little_endian<4>(bytes + 4 * i)));
    return samples;
  }
}

// The text of the first pixel that breaks a rule, or none. Four samples are R, G, B, A;
// three are R, G, B with A = 1; two are gray and alpha.
template <unsigned SampleBytes, unsigned Channels>
const char* first_pixel_fault(std::span<const std::uint8_t> bytes, float range) {
  // Steps one pixel at a time, 8 bytes for F16 RGBA; check_float_samples has already checked that
  // the length is a whole number of pixels, so every read stays inside the buffer.
  for (std::size_t offset = 0; offset < bytes.size(); offset += SampleBytes * Channels) {
    const auto [first, second, third, fourth] =
        read_samples<SampleBytes, Channels>(bytes.data() + offset);
    // Gray is checked as R = G = B with the second sample as coverage.
    const char* fault = Channels == 2 ? hdr_pixel_fault(first, first, first, second, range)
                                      : hdr_pixel_fault(first, second, third, fourth, range);
    if (fault) return fault;
  }
  return nullptr;
}

template <unsigned SampleBytes>
const char* first_pixel_fault(std::span<const std::uint8_t> bytes, unsigned channels, float range) {
  switch (channels) {
    case 2: return first_pixel_fault<SampleBytes, 2>(bytes, range);
    case 3: return first_pixel_fault<SampleBytes, 3>(bytes, range);
    // Any count other than 2 or 3 uses the four-channel form; a valid descriptor has only 2, 3 or
    // 4 channels.
    default: return first_pixel_fault<SampleBytes, 4>(bytes, range);
  }
}

}  // namespace

Result<std::uint64_t> hdr_pixel_to_f16(float r, float g, float b, float a) {
  // Checking against 65504 means no finite colour value turns into infinity when packed.
  TRY(check_hdr_values(r, g, b, a, kHalfFloatMax));
  return pack_half4(r, g, b, a);
}

Status check_hdr_pixel(SampleFormat format, float r, float g, float b, float a) {
  // Integer formats stop here, before any range is chosen.
  if (!is_hdr(format)) return fail("Expected floating-point storage");
  return check_hdr_values(r, g, b, a, storage_range(format));
}

bool is_valid_float_descriptor(const PixelDescriptor& descriptor) {
  const bool depth = descriptor.bits_per_channel == 16 || descriptor.bits_per_channel == 32;
  // Three channels without alpha, or two or four with straight alpha; for example, four channels
  // with no alpha fail.
  const bool layout = (descriptor.alpha == AlphaMode::None && descriptor.channels == 3) ||
                      (descriptor.alpha == AlphaMode::Straight &&
                       (descriptor.channels == 2 || descriptor.channels == 4));
  return depth && layout && descriptor.encoding == SampleEncoding::Linear;
}

Status check_float_samples(const PixelDescriptor& descriptor, std::span<const std::uint8_t> bytes) {
  // Unsigned samples pass before any descriptor test.
  if (descriptor.sample == SampleKind::Unsigned) return {};
  if (!is_valid_float_descriptor(descriptor)) return fail("Invalid float descriptor");
  // 16 bits mean 2-byte halves and 32 bits mean 4-byte singles, so 16-bit RGBA takes 8 bytes per
  // pixel.
  const unsigned sample_bytes = descriptor.bits_per_channel / 8u;
  const std::size_t pixel_bytes = std::size_t{sample_bytes} * descriptor.channels;
  // An empty buffer passes: zero is a whole number of pixels and the scan runs zero times.
  if (bytes.size() % pixel_bytes != 0) return fail("Incomplete float samples");
  const char* fault =
      sample_bytes == 2
          ? first_pixel_fault<2>(bytes, descriptor.channels, storage_range(SampleFormat::F16))
          : first_pixel_fault<4>(bytes, descriptor.channels, storage_range(SampleFormat::F32));
  if (fault) return fail(fault);
  return {};
}

}  // namespace quib
