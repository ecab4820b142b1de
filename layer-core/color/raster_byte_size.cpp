/*
 * Computes a raster's byte size after checking the descriptor's depth and its channel layout,
 * applying the layout rule to both sample kinds. The multiplications are checked, so an overflow
 * yields no value.
 */
#include "layer-core/color/raster_byte_size.h"

#include "layer-core/base/checked_math.h"
#include "layer-core/color/hdr_samples.h"

namespace quib {
namespace {

bool has_storable_depth(const PixelDescriptor& descriptor) {
  if (descriptor.sample == SampleKind::Float) return is_valid_float_descriptor(descriptor);
  return descriptor.bits_per_channel == 8 || descriptor.bits_per_channel == 16;
}

bool has_storable_channels(const PixelDescriptor& descriptor) {
  if (descriptor.alpha == AlphaMode::None)
    return descriptor.channels == 1 || descriptor.channels == 3 || descriptor.channels == 4;
  return descriptor.channels == 2 || descriptor.channels == 4;
}

}  // namespace

std::optional<std::uint64_t> raster_byte_size(const PixelDescriptor& descriptor,
                                              std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  if (!has_storable_depth(descriptor) || !has_storable_channels(descriptor)) return std::nullopt;
  const std::uint64_t pixel_bytes =
      std::uint64_t{descriptor.bits_per_channel} / 8 * descriptor.channels;
  const auto pixels = checked_mul<std::uint64_t>(width, height);
  if (!pixels) return std::nullopt;
  // An overflow here also gives no value.
  return checked_mul<std::uint64_t>(*pixels, pixel_bytes);
}

}  // namespace quib
