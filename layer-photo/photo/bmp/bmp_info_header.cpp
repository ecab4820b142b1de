/*
 * Parses an information header's bytes into a BmpInfoHeader. Fields are read in their stored
 * order, and reading stops where each header size ends, so fields the header lacks stay 0.
 * is_headerless_dib decides first whether the bytes are an accepted header. bmp_picture_size turns
 * the signed width and height into unsigned sides and a row order.
 */
#include "layer-photo/photo/bmp/bmp_info_header.h"

#include <cstdint>

#include "layer-photo/photo/headerless_dib.h"
#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

// The unsigned field is reinterpreted as a signed two's-complement value.
Result<std::int32_t> i32_le(ByteReader& reader) { return static_cast<std::int32_t>(TRY(reader.u32_le())); }

Status read_core_fields(ByteReader& reader, BmpInfoHeader& header) {
  // The 12-byte header stores unsigned 16-bit sides, so its height cannot mark top-down rows.
  header.width = TRY(reader.u16_le());
  header.height = TRY(reader.u16_le());
  TRY(reader.skip(2));  // planes
  header.bit_count = TRY(reader.u16_le());
  return {};
}

Status read_info_fields(ByteReader& reader, BmpInfoHeader& header) {
  header.width = TRY(i32_le(reader));
  header.height = TRY(i32_le(reader));
  TRY(reader.skip(2));  // planes
  header.bit_count = TRY(reader.u16_le());
  header.compression = TRY(reader.u32_le());
  TRY(reader.skip(4));  // image size
  header.x_pixels_per_metre = TRY(i32_le(reader));
  header.y_pixels_per_metre = TRY(i32_le(reader));
  header.colors_used = TRY(reader.u32_le());
  TRY(reader.skip(4));  // important colours
  return {};
}

// The masks of 52- and 56-byte headers, and of the same place in the V4 and V5 headers.
Status read_masks(ByteReader& reader, BmpInfoHeader& header) {
  // A 52-byte header ends after three masks; 56-byte and V4/V5 headers hold four.
  std::size_t count = header.size == 52 ? 3 : 4;
  for (std::size_t i = 0; i < count; ++i) header.masks[i] = TRY(reader.u32_le());
  return {};
}

Status read_color_space(ByteReader& reader, BmpInfoHeader& header) {
  header.color_space_type = TRY(reader.u32_le());
  for (std::int32_t& endpoint : header.endpoints) endpoint = TRY(i32_le(reader));
  for (std::uint32_t& gamma : header.gammas) gamma = TRY(reader.u32_le());
  return {};
}

Status read_profile_range(ByteReader& reader, BmpInfoHeader& header) {
  TRY(reader.skip(4));  // intent
  header.profile_offset = TRY(reader.u32_le());
  header.profile_size = TRY(reader.u32_le());
  return {};
}

}  // namespace

Result<BmpInfoHeader> parse_bmp_info_header(std::span<const std::uint8_t> bytes) {
  if (!is_headerless_dib(bytes)) return fail(kUnsupportedBmpInfoHeader);
  BmpInfoHeader header;
  ByteReader reader(bytes, kUnsupportedBmpInfoHeader);
  header.size = TRY(reader.u32_le());
  if (header.size == kBmpCoreHeader) {
    TRY(read_core_fields(reader, header));
    return header;
  }
  TRY(read_info_fields(reader, header));
  // The 40- and 64-byte headers end here; the 64-byte header's further fields are not read.
  if (header.size == kBmpInfoHeader || header.size == kBmpOs2Header) return header;
  TRY(read_masks(reader, header));
  // The 52- and 56-byte headers end after the masks.
  if (header.size < kBmpV4Header) return header;
  TRY(read_color_space(reader, header));
  // Only the 124-byte header has the intent and the profile offset and size; the intent is
  // skipped.
  if (header.size == kBmpV5Header) TRY(read_profile_range(reader, header));
  return header;
}

Result<BmpPictureSize> bmp_picture_size(const BmpInfoHeader& header) {
  if (header.width < 0) return fail(kInvalidBmpWidth);
  if (header.height == INT32_MIN) return fail(kInvalidBmpHeight);
  return BmpPictureSize{.width = static_cast<std::uint32_t>(header.width),
                        .height = static_cast<std::uint32_t>(header.height < 0 ? -header.height : header.height),
                        .top_down = header.height < 0};
}

}  // namespace quib
