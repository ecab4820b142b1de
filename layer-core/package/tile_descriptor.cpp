/*
 * Turns a pixel descriptor into the four text fields of a raster tile record: alpha, channels,
 * depth and transfer. A combined validity check runs first. Each field is then mapped on its own,
 * and any value a mapping does not accept fails with its own error text.
 */
#include "layer-core/package/tile_descriptor.h"

namespace quib {
namespace {

inline constexpr char kInvalidTileDescriptor[] = "Invalid tile descriptor";

// Unsigned samples pass at 8 or 16 bits whatever their layout. Any other sample kind needs 16 or
// 32 bits and linear encoding. It also needs either three channels without alpha, or two or four
// channels with straight alpha.
bool descriptor_valid(const PixelDescriptor& descriptor) {
  std::uint8_t bits = descriptor.bits_per_channel;
  if (descriptor.sample == SampleKind::Unsigned) return bits == 8 || bits == 16;
  bool layout = descriptor.alpha == AlphaMode::None
                    ? descriptor.channels == 3
                    : descriptor.alpha == AlphaMode::Straight &&
                          (descriptor.channels == 2 || descriptor.channels == 4);
  return (bits == 16 || bits == 32) && descriptor.encoding == SampleEncoding::Linear && layout;
}

Result<std::string_view> channels_text(const PixelDescriptor& descriptor) {
  if (descriptor.alpha == AlphaMode::None) {
    switch (descriptor.channels) {
      // One channel without alpha reads as "coverage" when linear and as "gray" otherwise.
      case 1: return descriptor.encoding == SampleEncoding::Linear ? "coverage" : "gray";
      case 3: return "rgb";
      case 4: return "cmyk";
    }
  } else {
    switch (descriptor.channels) {
      case 2: return "gray_alpha";
      case 4: return "rgba";
    }
  }
  return fail(kInvalidTileDescriptor);
}

// Unsigned 8 bits gives "u8", and 16 bits gives "f16" or "u16". Float 32 bits gives "f32". Float 8
// bits and unsigned 32 bits fall through to the failure.
Result<std::string_view> depth_text(const PixelDescriptor& descriptor) {
  bool is_float = descriptor.sample == SampleKind::Float;
  switch (descriptor.bits_per_channel) {
    case 8:
      if (!is_float) return "u8";
      break;
    case 16: return is_float ? "f16" : "u16";
    case 32:
      if (is_float) return "f32";
      break;
  }
  return fail("Invalid raster sample depth");
}

Result<std::string_view> transfer_text(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::Linear: return "linear";
    case SampleEncoding::Profile: return "profile";
    // Srgb has no transfer text here and fails, as PremultipliedLinear does in alpha_text.
    case SampleEncoding::Srgb: break;
  }
  return fail("Unsupported raster transfer");
}

Result<std::string_view> alpha_text(AlphaMode alpha) {
  switch (alpha) {
    case AlphaMode::None: return "none";
    case AlphaMode::Straight: return "straight";
    case AlphaMode::PremultipliedLinear: break;
  }
  return fail("Unsupported raster alpha");
}

}  // namespace

// For example, unsigned 8-bit samples with four channels, straight alpha and profile encoding pass
// the check. They yield channels "rgba", depth "u8", transfer "profile" and alpha "straight".
Result<RasterTileData> encode_tile_descriptor(const PixelDescriptor& descriptor) {
  if (!descriptor_valid(descriptor)) return fail(kInvalidTileDescriptor);
  std::string_view channels = TRY(channels_text(descriptor));
  std::string_view depth = TRY(depth_text(descriptor));
  std::string_view transfer = TRY(transfer_text(descriptor.encoding));
  std::string_view alpha = TRY(alpha_text(descriptor.alpha));
  return RasterTileData{alpha, channels, depth, transfer};
}

}  // namespace quib
