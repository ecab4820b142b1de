#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quib {

enum class SampleKind : std::uint8_t { Unsigned = 0, Float = 1 };
enum class SampleEncoding : std::uint8_t { Linear = 0, Srgb = 1, Profile = 2 };
enum class AlphaMode : std::uint8_t { None = 0, Straight = 1, PremultipliedLinear = 2 };

// The pixel format of a raster tile.
struct PixelDescriptor {
  SampleKind sample = SampleKind::Unsigned;
  SampleEncoding encoding = SampleEncoding::Profile;
  AlphaMode alpha = AlphaMode::None;
  std::uint8_t channels = 1;
  std::uint8_t bits_per_channel = 8;

  bool operator==(const PixelDescriptor&) const = default;
};

// Unsigned 8 or 16 bits in any encoding, 1, 3 or 4 channels without alpha or 2 or 4 with;
// Float 16 or 32 bits, Linear only, 3 channels without alpha or 2 or 4 with straight alpha.
bool pixel_descriptor_supported(const PixelDescriptor& descriptor);

// channels × bits_per_channel / 8.
std::uint32_t bytes_per_pixel(const PixelDescriptor& descriptor);

std::string_view sample_kind_name(SampleKind kind);
std::string_view sample_encoding_name(SampleEncoding encoding);
std::string_view alpha_mode_name(AlphaMode alpha);

// Appends the compact JSON text of the descriptor, the prefix of every tile digest:
// {"sample":"Float",...} (the sample key only for Float), "channels", "bits_per_channel",
// "encoding", "alpha".
void write_pixel_descriptor_json(const PixelDescriptor& descriptor, std::string& out);
// Appends the last key of the descriptor text, "alpha" with its value.
void write_alpha_field(AlphaMode alpha, std::string& out);

}  // namespace quib
