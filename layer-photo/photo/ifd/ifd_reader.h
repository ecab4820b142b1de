#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "layer-core/base/byte_reader.h"
#include "layer-core/base/result.h"

// A bounded reader of TIFF-structured data: the header and image file directories (IFDs)
// of TIFF files, Exif blocks and MPF indexes. Every field is read through a `ByteReader`;
// where the bytes end, a read fails with the end-of-data text its caller gave, so that each
// caller keeps its own texts, limits and order of checks. The reader reads bytes it is given
// and does no input of its own: a caller that reads from a stream fetches the bytes it needs.
namespace quib {

// What the first four bytes of TIFF data say: its byte order, the BigTIFF form, or neither.
enum class TiffHeader { LittleEndian, BigEndian, BigTiff, Invalid };

// Fewer than four bytes are Invalid.
TiffHeader classify_tiff_header(std::span<const std::uint8_t> bytes);

inline constexpr std::uint64_t kTiffHeaderSize = 8;

// How numbers and directories are laid out. Classic TIFF: 16-bit entry counts, 12-byte
// entries, 32-bit value counts, value fields and offsets. BigTIFF: 64-bit entry counts,
// 20-byte entries, 64-bit value counts, value fields and offsets.
struct IfdFormat {
  ByteOrder order = ByteOrder::LittleEndian;
  bool big = false;

  std::uint64_t count_size() const { return big ? 8 : 2; }
  std::uint64_t entry_size() const { return big ? 20 : 12; }
  // The size of an entry's value count and value field, and of every offset.
  std::uint64_t field_size() const { return big ? 8 : 4; }

  // A directory's entry count.
  Result<std::uint64_t> read_count(ByteReader& reader) const;
  // An offset, or the value count of an entry.
  Result<std::uint64_t> read_offset(ByteReader& reader) const;

  bool operator==(const IfdFormat&) const = default;
};

// The format the 8-byte header names: classic TIFF in either byte order, or BigTIFF whose
// bytes 4 to 7 declare 8-byte offsets (8, then 0); none for any other header.
std::optional<IfdFormat> tiff_format(std::span<const std::uint8_t> head);

// Why classic TIFF data held in memory has no first directory to read; each reader answers
// these its own way.
enum class IfdAbsence {
  // Data too short for the header or the first directory's offset, a header of no TIFF form,
  // or an entry count outside the data.
  Damaged,
  BigTiff,
  // A first directory offset of 0.
  None,
};

// The format and the first directory's offset of classic TIFF data.
struct TiffStart {
  IfdFormat format;
  std::uint32_t ifd0_offset = 0;
};

std::expected<TiffStart, IfdAbsence> parse_tiff_header(std::span<const std::uint8_t> data);

// TIFF field types the readers name.
namespace ifd_type {
inline constexpr std::uint16_t kByte = 1;
inline constexpr std::uint16_t kShort = 3;
inline constexpr std::uint16_t kLong = 4;
inline constexpr std::uint16_t kRational = 5;
inline constexpr std::uint16_t kUndefined = 7;
inline constexpr std::uint16_t kIfd = 13;
inline constexpr std::uint16_t kLong8 = 16;
}  // namespace ifd_type

// The size in bytes of one value of a field type: 1 to 12 as in TIFF 6.0 (BYTE to DOUBLE),
// 13 IFD, and BigTIFF's 16 LONG8, 17 SLONG8 and 18 IFD8; 0 for any other type.
constexpr std::uint64_t ifd_type_size(std::uint16_t type) {
  constexpr std::array<std::uint8_t, 19> kSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < kSizes.size() ? kSizes[type] : 0;
}

// BYTE, SHORT, LONG and LONG8: the unsigned integer types `IfdValue::integer` reads.
bool ifd_integer_type(std::uint16_t type);

// A RATIONAL: numerator, then denominator, as stored (a zero denominator included).
struct IfdRational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;

  bool operator==(const IfdRational&) const = default;
};

// The bytes of a value with its field type, read in the data's byte order.
class IfdValue {
 public:
  IfdValue(std::span<const std::uint8_t> bytes, std::uint16_t type, ByteOrder order, std::string_view end_text)
      : bytes_(bytes), type_(type), order_(order), end_text_(end_text) {}

  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // Element `index` of a value of an unsigned integer type (`ifd_integer_type`); the end
  // text when the element lies past the bytes.
  Result<std::uint64_t> integer(std::uint64_t index) const;
  // Element `index` of a RATIONAL value.
  Result<IfdRational> rational(std::uint64_t index) const;

 private:
  ByteReader element(std::uint64_t index, std::uint64_t size) const;

  std::span<const std::uint8_t> bytes_;
  std::uint16_t type_;
  ByteOrder order_;
  std::string_view end_text_;
};

// One directory entry as far as its bytes reach: tag, type, value count, then the value
// field, which holds the value itself when it fits, else the value's offset. Each field is
// read only when asked for, and fails with the end text when the bytes end before it.
class IfdEntry {
 public:
  IfdEntry(std::span<const std::uint8_t> bytes, IfdFormat format, std::string_view end_text)
      : bytes_(bytes), format_(format), end_text_(end_text) {}

  Result<std::uint16_t> tag() const;
  Result<std::uint16_t> type() const;
  Result<std::uint64_t> count() const;
  // The value held in the value field: its first count × type-size bytes. None when the
  // value does not fit there (it lies at `value_offset`), or its type's size is unknown.
  Result<std::optional<IfdValue>> inline_value() const;
  // The value field read as an offset.
  Result<std::uint64_t> value_offset() const;

  IfdFormat format() const { return format_; }
  std::string_view end_text() const { return end_text_; }

 private:
  ByteReader field_at(std::uint64_t position) const;

  std::span<const std::uint8_t> bytes_;
  IfdFormat format_;
  std::string_view end_text_;
};

// The entries of one directory back to back: `count` of them, each cut short or empty where
// the bytes end.
class IfdEntries {
 public:
  IfdEntries(std::span<const std::uint8_t> bytes, IfdFormat format, std::uint64_t count, std::string_view end_text)
      : bytes_(bytes), format_(format), count_(count), end_text_(end_text) {}

  std::uint64_t count() const { return count_; }
  IfdEntry entry(std::uint64_t index) const;

 private:
  std::span<const std::uint8_t> bytes_;
  IfdFormat format_;
  std::uint64_t count_;
  std::string_view end_text_;
};

// One directory of TIFF data held in memory, its entry count read: offsets count from the
// data's first byte.
struct IfdDirectory {
  std::span<const std::uint8_t> data;
  IfdFormat format;
  // Where the entry count lies.
  std::uint64_t offset = 0;
  std::uint64_t count = 0;

  std::uint64_t entries_offset() const;
  // One past the next-directory offset that follows the entries.
  std::uint64_t end() const;
  // The entries as far as the data reaches, read with the caller's end-of-data text.
  IfdEntries entries(std::string_view end_text) const;
  // All the entries' bytes; none unless every entry lies wholly inside the data.
  std::optional<std::span<const std::uint8_t>> entry_bytes() const;
  // An entry's value: in its value field, or at its offset in the data. The entry's end text
  // when the value lies outside the data or its type's size is unknown.
  Result<IfdValue> value(const IfdEntry& entry) const;
};

using Ifd0Parse = std::expected<IfdDirectory, IfdAbsence>;

// Reads the header, the first directory's offset and its entry count of classic TIFF data.
Ifd0Parse parse_ifd0(std::span<const std::uint8_t> data);

}  // namespace quib
