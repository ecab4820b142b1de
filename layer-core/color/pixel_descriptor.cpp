/*
 * Checks, sizes and names pixel descriptors and writes their JSON text. pixel_descriptor_supported
 * checks Unsigned descriptors here and hands Float ones to is_valid_float_descriptor.
 * write_pixel_descriptor_json builds the text from the name functions in a fixed key order, and
 * write_alpha_field appends the closing alpha key.
 */
#include "layer-core/color/pixel_descriptor.h"

#include "layer-core/color/hdr_samples.h"

namespace quib {
namespace {

bool unsigned_layout_supported(AlphaMode alpha, std::uint8_t channels) {
  // With any alpha mode, only 2 or 4 channels pass.
  if (alpha == AlphaMode::None) return channels == 1 || channels == 3 || channels == 4;
  return channels == 2 || channels == 4;
}

}  // namespace

bool pixel_descriptor_supported(const PixelDescriptor& descriptor) {
  switch (descriptor.sample) {
    case SampleKind::Unsigned:
      return (descriptor.bits_per_channel == 8 || descriptor.bits_per_channel == 16) &&
             unsigned_layout_supported(descriptor.alpha, descriptor.channels);
    case SampleKind::Float: return is_valid_float_descriptor(descriptor);
  }
  // Reached only for a value outside SampleKind's enumerators.
  return false;
}

std::uint32_t bytes_per_pixel(const PixelDescriptor& descriptor) {
  // Multiplies before dividing: 3 channels at 16 bits give 48 / 8 = 6 bytes.
  return std::uint32_t{descriptor.channels} * descriptor.bits_per_channel / 8;
}

std::string_view sample_kind_name(SampleKind kind) {
  return kind == SampleKind::Float ? "Float" : "Unsigned";
}

std::string_view sample_encoding_name(SampleEncoding encoding) {
  switch (encoding) {
    case SampleEncoding::Linear: return "Linear";
    case SampleEncoding::Srgb: return "Srgb";
    case SampleEncoding::Profile: return "Profile";
  }
  // A value outside the enumerators is named Profile.
  return "Profile";
}

std::string_view alpha_mode_name(AlphaMode alpha) {
  switch (alpha) {
    case AlphaMode::None: return "None";
    case AlphaMode::Straight: return "Straight";
    case AlphaMode::PremultipliedLinear: return "PremultipliedLinear";
  }
  return "None";
}

void write_alpha_field(AlphaMode alpha, std::string& out) {
  out += "\"alpha\":\"";
  out += alpha_mode_name(alpha);
  out += '"';
}

void write_pixel_descriptor_json(const PixelDescriptor& descriptor, std::string& out) {
  out += '{';
  // Unsigned descriptors omit the sample key, so their text reads, for example,
  // {"channels":4,"bits_per_channel":8,"encoding":"Srgb","alpha":"Straight"}.
  if (descriptor.sample == SampleKind::Float) {
    out += "\"sample\":\"";
    out += sample_kind_name(descriptor.sample);
    out += "\",";
  }
  out += "\"channels\":";
  out += std::to_string(descriptor.channels);
  out += ",\"bits_per_channel\":";
  out += std::to_string(descriptor.bits_per_channel);
  out += ",\"encoding\":\"";
  out += sample_encoding_name(descriptor.encoding);
  out += "\",";
  write_alpha_field(descriptor.alpha, out);
  out += '}';
}

}  // namespace quib
