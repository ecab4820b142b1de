/*
 * Reads the common fields of box payloads through a ByteReader: the FullBox version-and-flags
 * word, a version checked against a maximum, a number of 0, 4 or 8 bytes, and a check that the
 * window is used up.
 */
#include "layer-photo/photo/heif/box/box_fields.h"

namespace quib {

Result<FullBoxHeader> read_full_box_header(ByteReader& reader) {
  const std::uint32_t word = TRY(reader.u32_be());
  // The top byte is the version and the low 24 bits are the flags, so the word 0x01000002 gives
  // version 1 with flags 2.
  return FullBoxHeader{static_cast<std::uint8_t>(word >> 24), word & 0xFFFFFF};
}

Result<std::uint8_t> read_box_version(ByteReader& reader, std::uint8_t max_version,
                                      const char* refused_text) {
  const FullBoxHeader header = TRY(read_full_box_header(reader));
  if (header.version > max_version || header.flags != 0) return fail(refused_text);
  return header.version;
}

Result<std::uint64_t> read_sized_uint(ByteReader& reader, std::uint8_t size) {
  switch (size) {
    case 0:
      return 0;
    case 4:
      return TRY(reader.u32_be());
    case 8:
      return TRY(reader.u64_be());
    default:
      return fail(kUnsupportedAvifOffsetWidth);
  }
}

Status expect_end(const ByteReader& reader) {
  if (!reader.at_end()) return fail(kUnexpectedAvifMetadataBytes);
  return {};
}

}  // namespace quib
