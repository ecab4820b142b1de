#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "layer-core/base/byte_reader.h"

namespace quib {

// What the first four bytes of TIFF data say: its byte order, the BigTIFF form, or neither.
enum class TiffHeader { LittleEndian, BigEndian, BigTiff, Invalid };

// Fewer than four bytes are Invalid.
TiffHeader classify_tiff_header(std::span<const std::uint8_t> bytes);

// IFD0 of TIFF data held in memory, parsed once for every reader of it: the byte order and
// the declared entries, each as far as it lies inside the data.
struct Ifd0 {
  std::span<const std::uint8_t> data;
  ByteOrder order = ByteOrder::LittleEndian;
  std::uint64_t entries_offset = 0;
  std::uint16_t count = 0;

  // The 12 bytes of entry `index`: fewer when the data ends inside it, none past the end.
  std::span<const std::uint8_t> entry(std::uint16_t index) const;
  // All `count` entries, back to back; none unless every one lies wholly inside the data.
  std::optional<std::span<const std::uint8_t>> all_entries() const;
};

inline constexpr std::uint64_t kTiffEntrySize = 12;

// Why TIFF data has no IFD0 to read; each reader answers these its own way.
enum class Ifd0Absence {
  // Data too short for the header or the IFD0 offset, a header of no TIFF form, or an entry
  // count outside the data.
  Damaged,
  BigTiff,
  // An IFD0 offset of 0.
  None,
};

inline constexpr std::uint64_t kTiffHeaderSize = 8;

// The byte order and the IFD0 offset of the 8-byte header.
struct TiffStart {
  ByteOrder order = ByteOrder::LittleEndian;
  std::uint32_t ifd0_offset = 0;
};

std::expected<TiffStart, Ifd0Absence> parse_tiff_header(std::span<const std::uint8_t> data);

using Ifd0Parse = std::expected<Ifd0, Ifd0Absence>;

// Reads the header, the IFD0 offset and the entry count of the TIFF data.
Ifd0Parse parse_ifd0(std::span<const std::uint8_t> data);

}  // namespace quib
