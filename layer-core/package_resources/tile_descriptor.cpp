/*
 * Turns a pixel descriptor into the four texts of a stored raster tile's "data" object.
 * encode_tile_descriptor first checks the descriptor as a whole. It then maps the channel layout,
 * depth, transfer and alpha, each through its own helper, and returns the first refusal it meets.
 * tile_descriptor_data wraps the texts into a JSON object.
 */
#include "layer-core/package_resources/tile_descriptor.h"

#include "layer-core/color/hdr_samples.h"

namespace quib {
namespace {

inline constexpr char kInvalidTileDescriptor[] = "Invalid tile descriptor";

bool descriptor_valid(const PixelDescriptor& descriptor) {
  // Float descriptors are judged by the shared float check; any other descriptor must have 8 or 16
  // bits per channel.
  if (descriptor.sample == SampleKind::Float) return is_valid_float_descriptor(descriptor);
  return descriptor.bits_per_channel == 8 || descriptor.bits_per_channel == 16;
}

Result<std::string_view> channels_text(const PixelDescriptor& descriptor) {
  if (descriptor.alpha == AlphaMode::None) {
    switch (descriptor.channels) {
      // A single channel without alpha is "coverage" when linear and "gray" otherwise. Four
      // channels mean cmyk without alpha and rgba with it. Counts not listed fall through to the
      // failure.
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

Result<std::string_view> depth_text(const PixelDescriptor& descriptor) {
  bool is_float = descriptor.sample == SampleKind::Float;
  // 8 bits is accepted only for integers, 16 for either kind and 32 only for floats; a float 8-bit
  // descriptor breaks out and fails.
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
    // sRGB-encoded descriptors have no transfer text and are refused, as premultiplied-linear
    // alpha is below.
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

Result<RasterTileData> encode_tile_descriptor(const PixelDescriptor& descriptor) {
  // This check comes first, so an integer descriptor with 32 bits fails with "Invalid tile
  // descriptor" and never reaches depth_text.
  if (!descriptor_valid(descriptor)) return fail(kInvalidTileDescriptor);
  std::string_view channels = TRY(channels_text(descriptor));
  std::string_view depth = TRY(depth_text(descriptor));
  std::string_view transfer = TRY(transfer_text(descriptor.encoding));
  std::string_view alpha = TRY(alpha_text(descriptor.alpha));
  // Each view refers to a string literal returned by a helper, so it stays valid after this
  // function returns.
  return RasterTileData{alpha, channels, depth, transfer};
}

Result<PackageJson> tile_descriptor_data(const PixelDescriptor& descriptor) {
  RasterTileData data = TRY(encode_tile_descriptor(descriptor));
  auto text = [](std::string_view value) { return PackageJson::text(std::string(value)); };
  return PackageJson::object({{"alpha", text(data.alpha)},
                              {"channels", text(data.channels)},
                              {"depth", text(data.depth)},
                              {"transfer", text(data.transfer)}});
}

}  // namespace quib
