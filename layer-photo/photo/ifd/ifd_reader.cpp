/*
 * Reads TIFF headers and image file directories from bytes held in memory, one field at a time
 * through `ByteReader`. `parse_tiff_header` or `tiff_format` settle the byte order and layout.
 * `parse_ifd0` then reads the first directory's entry count, and an `IfdDirectory` hands out
 * `IfdEntries`, whose `IfdEntry` fields and values are read only when asked for. A position past
 * the data is clamped to an empty span rather than rejected, so the failure comes at the first
 * read, with the caller's end text. Offset arithmetic saturates, so a huge count or index lands
 * past the end instead of wrapping.
 */
#include "layer-photo/photo/ifd/ifd_reader.h"

#include <algorithm>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// An entry begins with its tag and its type, then its value count at 4.
constexpr std::uint64_t kTypePosition = 2;
constexpr std::uint64_t kCountPosition = 4;
// A RATIONAL element is two 32-bit words, numerator then denominator.
constexpr std::uint64_t kRationalSize = 8;

// 0 for every non-integer type; `IfdValue::integer` treats that as a broken invariant, not as a
// read failure.
std::uint64_t integer_size(std::uint16_t type) { return ifd_integer_type(type) ? ifd_type_size(type) : 0; }

// A reader over the bytes from `position` on: none of them when it lies past their end, so
// that a read there fails with the end text.
ByteReader reader_from(std::span<const std::uint8_t> bytes, std::uint64_t position, std::string_view end_text) {
  // Example: with ten bytes, position 12 gives an empty span, so the first read fails; position 4
  // gives bytes 4 to 9.
  return ByteReader(bytes.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(position, bytes.size()))), end_text);
}

}  // namespace

TiffHeader classify_tiff_header(std::span<const std::uint8_t> bytes) {
  // Fewer than four bytes make the take fail, and the header is then Invalid.
  std::optional<std::span<const std::uint8_t>> magic = value_if_ok(ByteReader(bytes).take(4));
  if (!magic) return TiffHeader::Invalid;
  auto is = [&](std::array<std::uint8_t, 4> form) { return std::ranges::equal(*magic, form); };
  if (is({'I', 'I', 0x2A, 0x00})) return TiffHeader::LittleEndian;
  if (is({'M', 'M', 0x00, 0x2A})) return TiffHeader::BigEndian;
  // BigTIFF is recognised in either byte order without recording which; `tiff_format` takes the
  // order from the first byte itself.
  if (is({'I', 'I', 0x2B, 0x00}) || is({'M', 'M', 0x00, 0x2B})) return TiffHeader::BigTiff;
  return TiffHeader::Invalid;
}

Result<std::uint64_t> IfdFormat::read_count(ByteReader& reader) const {
  // Classic directories count entries in 16 bits; the value is widened to 64.
  if (big) return reader.u64(order);
  return TRY(reader.u16(order));
}

Result<std::uint64_t> IfdFormat::read_offset(ByteReader& reader) const {
  if (big) return reader.u64(order);
  return TRY(reader.u32(order));
}

std::optional<IfdFormat> tiff_format(std::span<const std::uint8_t> head) {
  TiffHeader header = classify_tiff_header(head);
  if (header == TiffHeader::Invalid) return std::nullopt;
  // Indexing head[0] relies on the classification having taken four bytes; 'M' marks big-endian in
  // classic and BigTIFF headers alike.
  IfdFormat format{.order = head[0] == 'M' ? ByteOrder::BigEndian : ByteOrder::LittleEndian,
                   .big = header == TiffHeader::BigTiff};
  if (!format.big) return format;
  ByteReader fields(head);
  // A head shorter than eight bytes makes a read fail, value_if_ok yields none, and none compares
  // unequal to 8, so the format is refused.
  bool eight_byte_offsets = fields.skip(4) && value_if_ok(fields.u16(format.order)) == 8 &&
                            value_if_ok(fields.u16(format.order)) == 0;
  if (!eight_byte_offsets) return std::nullopt;
  return format;
}

std::expected<TiffStart, IfdAbsence> parse_tiff_header(std::span<const std::uint8_t> data) {
  // Checking the length first guarantees that the four magic bytes and the 32-bit first offset are
  // both present.
  if (data.size() < kTiffHeaderSize) return std::unexpected(IfdAbsence::Damaged);
  TiffHeader header = classify_tiff_header(data);
  // BigTIFF is reported apart from damage so that each caller can answer it its own way.
  if (header == TiffHeader::BigTiff) return std::unexpected(IfdAbsence::BigTiff);
  if (header == TiffHeader::Invalid) return std::unexpected(IfdAbsence::Damaged);
  TiffStart start{.format = {.order = header == TiffHeader::BigEndian ? ByteOrder::BigEndian : ByteOrder::LittleEndian}};
  ByteReader fields(data);
  std::optional<std::uint32_t> offset = fields.skip(4) ? value_if_ok(fields.u32(start.format.order)) : std::nullopt;
  if (!offset) return std::unexpected(IfdAbsence::Damaged);
  if (*offset == 0) return std::unexpected(IfdAbsence::None);
  start.ifd0_offset = *offset;
  return start;
}

bool ifd_integer_type(std::uint16_t type) {
  return type == ifd_type::kByte || type == ifd_type::kShort || type == ifd_type::kLong || type == ifd_type::kLong8;
}

ByteReader IfdValue::element(std::uint64_t index, std::uint64_t size) const {
  // A saturating multiply followed by clamping means an index far past the value gives an empty
  // reader rather than wrapping to a small position.
  return reader_from(bytes_, saturating_mul(index, size), end_text_);
}

Result<std::uint64_t> IfdValue::integer(std::uint64_t index) const {
  std::uint64_t size = integer_size(type_);
  require_invariant(size != 0, "Only a value of an unsigned integer type is read as integers");
  // Example: element 3 of a SHORT value is read from bytes 6 and 7; a LONG8 value reaches the
  // default case with size 8.
  ByteReader number = element(index, size);
  switch (size) {
    case 1: return TRY(number.u8());
    case 2: return TRY(number.u16(order_));
    case 4: return TRY(number.u32(order_));
    default: return number.u64(order_);
  }
}

Result<IfdRational> IfdValue::rational(std::uint64_t index) const {
  require_invariant(type_ == ifd_type::kRational, "Only a RATIONAL value is read as rationals");
  // Each rational takes 8 bytes, so element 2 starts at byte 16.
  ByteReader pair = element(index, kRationalSize);
  IfdRational rational;
  rational.numerator = TRY(pair.u32(order_));
  rational.denominator = TRY(pair.u32(order_));
  return rational;
}

ByteReader IfdEntry::field_at(std::uint64_t position) const { return reader_from(bytes_, position, end_text_); }

Result<std::uint16_t> IfdEntry::tag() const { return field_at(0).u16(format_.order); }

Result<std::uint16_t> IfdEntry::type() const { return field_at(kTypePosition).u16(format_.order); }

Result<std::uint64_t> IfdEntry::count() const {
  ByteReader field = field_at(kCountPosition);
  // The value count has the same width as an offset, 32 bits in classic TIFF and 64 in BigTIFF, so
  // read_offset serves for both.
  return format_.read_offset(field);
}

Result<std::optional<IfdValue>> IfdEntry::inline_value() const {
  std::uint16_t value_type = TRY(type());
  std::uint64_t type_size = ifd_type_size(value_type);
  std::optional<std::uint64_t> size = checked_mul(TRY(count()), type_size);
  // Example, classic TIFF: a SHORT value with count 2 is 4 bytes and fits the 4-byte field; count
  // 3 is 6 bytes and lies at value_offset. An unknown type (size 0) or an overflowing product also
  // yields none.
  if (type_size == 0 || !size || *size > format_.field_size()) return std::nullopt;
  // The value field follows the count: at byte 8 of a classic entry, at byte 12 of a BigTIFF one.
  ByteReader field = field_at(kCountPosition + format_.field_size());
  return IfdValue(TRY(field.take(static_cast<std::size_t>(*size))), value_type, format_.order, end_text_);
}

Result<std::uint64_t> IfdEntry::value_offset() const {
  ByteReader field = field_at(kCountPosition + format_.field_size());
  return format_.read_offset(field);
}

IfdEntry IfdEntries::entry(std::uint64_t index) const {
  // Example: with 30 bytes in classic form, entry 2 starts at 24 and keeps only 6 bytes, so its
  // tag and type read but its count fails with the end text; entry 3 starts at 36 and is empty.
  std::uint64_t start = saturating_mul(index, format_.entry_size());
  if (start >= bytes_.size()) return IfdEntry({}, format_, end_text_);
  std::uint64_t length = std::min<std::uint64_t>(format_.entry_size(), bytes_.size() - start);
  return IfdEntry(bytes_.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)), format_,
                  end_text_);
}

// The entries follow the entry count, which is 2 bytes in classic TIFF and 8 in BigTIFF.
std::uint64_t IfdDirectory::entries_offset() const { return saturating_add(offset, format.count_size()); }

std::uint64_t IfdDirectory::end() const {
  // Example, classic TIFF: offset 8 and count 3 put the entries at 10, end them at 46, and end the
  // directory at 50 after the 4-byte next-directory offset.
  std::uint64_t entries_end = saturating_add(entries_offset(), saturating_mul(count, format.entry_size()));
  return saturating_add(entries_end, format.field_size());
}

IfdEntries IfdDirectory::entries(std::string_view end_text) const {
  // An entries offset past the data gives an empty span; each entry is then empty and its reads
  // fail.
  std::uint64_t start = std::min<std::uint64_t>(entries_offset(), data.size());
  return IfdEntries(data.subspan(static_cast<std::size_t>(start)), format, count, end_text);
}

std::optional<std::span<const std::uint8_t>> IfdDirectory::entry_bytes() const {
  // Unlike `entries`, nothing is clamped here: a start past the data or a tail too short for all
  // entries yields none.
  Result<ByteReader> at = ByteReader(data).at(entries_offset());
  if (!at) return std::nullopt;
  return value_if_ok(at->take(static_cast<std::size_t>(saturating_mul(count, format.entry_size()))));
}

Result<IfdValue> IfdDirectory::value(const IfdEntry& entry) const {
  // The inline check must come first: a value that fits its field has no offset, and its bytes
  // would otherwise be misread as one.
  if (std::optional<IfdValue> stored = TRY(entry.inline_value())) return *stored;
  std::uint16_t type = TRY(entry.type());
  std::uint64_t type_size = ifd_type_size(type);
  std::optional<std::uint64_t> size = checked_mul(TRY(entry.count()), type_size);
  // Here a zero size means an unknown type; the entry's end text serves as the failure.
  if (type_size == 0 || !size) return fail(std::string(entry.end_text()));
  // Offsets count from the data's first byte, the TIFF header, not from the directory.
  ByteReader at = TRY(ByteReader(data, entry.end_text()).at(TRY(entry.value_offset())));
  return IfdValue(TRY(at.take(static_cast<std::size_t>(*size))), type, format.order, entry.end_text());
}

Ifd0Parse parse_ifd0(std::span<const std::uint8_t> data) {
  std::expected<TiffStart, IfdAbsence> start = parse_tiff_header(data);
  if (!start) return std::unexpected(start.error());
  IfdDirectory directory{.data = data, .format = start->format, .offset = start->ifd0_offset};
  // The entry count is read at the directory offset itself; an offset past the data, or fewer than
  // two bytes there, is Damaged.
  Result<ByteReader> count_field = ByteReader(data).at(directory.offset);
  std::optional<std::uint64_t> count =
      count_field ? value_if_ok(directory.format.read_count(*count_field)) : std::nullopt;
  if (!count) return std::unexpected(IfdAbsence::Damaged);
  directory.count = *count;
  return directory;
}

}  // namespace quib
