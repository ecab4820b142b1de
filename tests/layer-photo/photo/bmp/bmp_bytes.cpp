/*
 * Builds BMP headers and whole BMP files byte by byte from a BmpHeaderSpec, so tests can make
 * headers of any size, including sizes that no fixture has. bmp_info_header writes the fields
 * little-endian in their on-disk order and pads or truncates the result to spec.size. bmp_file
 * puts the 14-byte file header in front and appends the bytes the caller passes.
 */
#include "tests/layer-photo/photo/bmp/bmp_bytes.h"

namespace quib::test {
namespace {

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

}  // namespace

Bytes bmp_info_header(const BmpHeaderSpec& spec) {
  Bytes header = le32(spec.size);
  // A 12-byte header holds 16-bit width and height, so the spec's 32-bit values are cast down to
  // fit.
  if (spec.size == 12) {
    for (Bytes part : {le16(static_cast<std::uint16_t>(spec.width)), le16(static_cast<std::uint16_t>(spec.height)),
                       le16(1), le16(spec.bit_count)})
      append(header, part);
    return header;
  }
  for (Bytes part : {le32(static_cast<std::uint32_t>(spec.width)), le32(static_cast<std::uint32_t>(spec.height)),
                     le16(1), le16(spec.bit_count), le32(spec.compression), le32(0),
                     le32(static_cast<std::uint32_t>(spec.x_pixels_per_metre)),
                     le32(static_cast<std::uint32_t>(spec.y_pixels_per_metre)), le32(spec.colors_used), le32(0)})
    append(header, part);
  // A 52-byte header adds three masks; 56 bytes and larger add four. A 64-byte header gets no
  // masks and is zero-padded instead.
  if (spec.size >= 52 && spec.size != 64) {
    for (std::size_t i = 0; i < (spec.size == 52 ? 3u : 4u); ++i) append(header, le32(spec.masks[i]));
  }
  if (spec.size >= 108) append(header, le32(spec.color_space_type));
  // Zero-fills after the colour space type, up to 108 bytes or up to 112 where the profile fields
  // start; e.g. size 108 grows from 60 to 108 bytes. Sizes under 40 other than 12 are truncated
  // here.
  header.resize(spec.size <= 108 ? spec.size : 112);
  if (spec.size == 124) {
    append(header, le32(spec.profile_offset));
    append(header, le32(spec.profile_size));
    append(header, le32(0));
  }
  // Brings a size above 108 other than 124 to exactly spec.size.
  header.resize(spec.size);
  return header;
}

Bytes bmp_file(const BmpHeaderSpec& spec, const Bytes& before_pixels, const Bytes& pixels,
               std::optional<std::uint32_t> pixel_offset) {
  Bytes info = bmp_info_header(spec);
  // The default pixel offset follows the 14-byte file header, the information header and
  // before_pixels; e.g. a 40-byte header and a 16-entry palette (64 bytes) give 118. The file size
  // uses this sum even when pixel_offset overrides the stored offset.
  std::uint32_t natural_offset = static_cast<std::uint32_t>(14 + info.size() + before_pixels.size());
  std::uint32_t file_size = natural_offset + static_cast<std::uint32_t>(pixels.size());
  Bytes file = {'B', 'M'};
  for (const Bytes& part : {le32(file_size), le32(0), le32(pixel_offset.value_or(natural_offset)), info,
                            before_pixels, pixels})
    append(file, part);
  return file;
}

}  // namespace quib::test
