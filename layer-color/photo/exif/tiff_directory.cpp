/*
 * Parses the 8-byte TIFF header and the IFD0 entry count of TIFF data held in memory into an Ifd0
 * view that readers index without copying. parse_tiff_header checks the size, classifies the magic
 * and reads the IFD0 offset at byte 4 in the named order. parse_ifd0 builds on it by reading the
 * 16-bit count at that offset, and the entries start two bytes after it.
 */
#include "layer-color/photo/exif/tiff_directory.h"

#include <algorithm>
#include <array>

namespace quib {

TiffHeader classify_tiff_header(std::span<const std::uint8_t> bytes) {
  // take(4) fails on fewer than 4 bytes, which gives Invalid.
  std::optional<std::span<const std::uint8_t>> magic = value_if_ok(ByteReader(bytes).take(4));
  if (!magic) return TiffHeader::Invalid;
  auto is = [&](std::array<std::uint8_t, 4> form) { return std::ranges::equal(*magic, form); };
  if (is({'I', 'I', 0x2A, 0x00})) return TiffHeader::LittleEndian;
  if (is({'M', 'M', 0x00, 0x2A})) return TiffHeader::BigEndian;
  if (is({'I', 'I', 0x2B, 0x00}) || is({'M', 'M', 0x00, 0x2B})) return TiffHeader::BigTiff;
  return TiffHeader::Invalid;
}

std::span<const std::uint8_t> Ifd0::entry(std::uint16_t index) const {
  // Index and offset are summed in 64 bits. For example, entries_offset 10 and index 1 give start
  // 22; with 30 bytes of data the span holds 8 bytes.
  std::uint64_t start = entries_offset + kTiffEntrySize * index;
  if (start >= data.size()) return {};
  return data.subspan(start, std::min<std::uint64_t>(kTiffEntrySize, data.size() - start));
}

std::optional<std::span<const std::uint8_t>> Ifd0::all_entries() const {
  // Fails if the offset lies past the data; take fails unless all count * 12 bytes fit.
  Result<ByteReader> at = ByteReader(data).at(entries_offset);
  if (!at) return std::nullopt;
  return value_if_ok(at->take(kTiffEntrySize * count));
}

std::expected<TiffStart, Ifd0Absence> parse_tiff_header(std::span<const std::uint8_t> data) {
  // The size check comes first, so an 8-byte header is guaranteed before the offset is read.
  if (data.size() < kTiffHeaderSize) return std::unexpected(Ifd0Absence::Damaged);
  TiffHeader header = classify_tiff_header(data);
  if (header == TiffHeader::BigTiff) return std::unexpected(Ifd0Absence::BigTiff);
  if (header == TiffHeader::Invalid) return std::unexpected(Ifd0Absence::Damaged);
  TiffStart start{.order = header == TiffHeader::BigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian};
  ByteReader fields(data);
  std::optional<std::uint32_t> offset = fields.skip(4) ? value_if_ok(fields.u32(start.order)) : std::nullopt;
  if (!offset) return std::unexpected(Ifd0Absence::Damaged);
  // Only a zero offset means None; an offset outside the data is caught by parse_ifd0 as Damaged.
  if (*offset == 0) return std::unexpected(Ifd0Absence::None);
  start.ifd0_offset = *offset;
  return start;
}

Ifd0Parse parse_ifd0(std::span<const std::uint8_t> data) {
  std::expected<TiffStart, Ifd0Absence> start = parse_tiff_header(data);
  if (!start) return std::unexpected(start.error());
  // An offset past the data, or a count that does not fit within it, gives Damaged.
  Result<ByteReader> count_field = ByteReader(data).at(start->ifd0_offset);
  std::optional<std::uint16_t> count = count_field ? value_if_ok(count_field->u16(start->order)) : std::nullopt;
  if (!count) return std::unexpected(Ifd0Absence::Damaged);
  return Ifd0{.data = data,
              .order = start->order,
              .entries_offset = std::uint64_t{start->ifd0_offset} + 2,
              .count = *count};
}

}  // namespace quib
