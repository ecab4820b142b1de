/*
 * Reads the first image directory of a classic TIFF or BigTIFF that begins at a given offset in
 * the input, into a TiffDirectory. The header gives the byte order, the kind and the first
 * directory's offset. The directory's entries are parsed raw, and then each tag of interest is
 * decoded, following the entry's offset for values too long for its value field. Every offset is
 * relative to the photo's first byte, and each read seeks the shared input, which moves its
 * position. A malformed header or entry table fails the read, while an unreadable value only
 * leaves that field unset.
 */
#include "layer-color/photo/tiff/tiff_directory.h"

#include <algorithm>
#include <array>
#include <limits>

#include "layer-color/photo/exif/tiff_directory.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

namespace tag {
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kOrientation = 274;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kXResolution = 282;
constexpr std::uint16_t kYResolution = 283;
constexpr std::uint16_t kPlanarConfiguration = 284;
constexpr std::uint16_t kResolutionUnit = 296;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kInkSet = 332;
constexpr std::uint16_t kExtraSamples = 338;
constexpr std::uint16_t kSampleFormat = 339;
constexpr std::uint16_t kIccProfile = 34675;
}  // namespace tag

constexpr std::uint16_t kTypeRational = 5;
// Per-sample lists are read up to the largest samples-per-pixel value.
constexpr std::uint64_t kMaxListValues = 65535;
// The same cap bounds the number of entries in one directory.
constexpr std::uint64_t kMaxEntries = 65535;

// One directory entry as stored: the value field holds the value itself when it fits, else
// the value's offset.
struct RawEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint64_t count = 0;
  // A classic TIFF uses four of these bytes and a BigTIFF all eight.
  std::array<std::uint8_t, 8> field{};
};

// Only these four types count as integers here; any other type gives 0, which integer_values
// treats as no value.
std::uint64_t integer_type_size(std::uint16_t type) {
  switch (type) {
    case 1: return 1;   // BYTE
    case 3: return 2;   // SHORT
    case 4: return 4;   // LONG
    case 16: return 8;  // LONG8
    default: return 0;
  }
}

// Byte sizes of the TIFF field types, for the length of a value of any type.
std::uint64_t any_type_size(std::uint16_t type) {
  // Indexed by type number; a 0 entry or a type past the table gives size 0, so such an ICC entry
  // gets length 0.
  constexpr std::array<std::uint8_t, 19> kSizes{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < kSizes.size() ? kSizes[type] : 0;
}

// Reads the photo's bytes by their offset from its first byte.
class TiffFile {
 public:
  TiffFile(BufferedReader& input, std::uint64_t start) : input_(input), start_(start) {}

  Result<std::vector<std::uint8_t>> read_at(std::uint64_t offset, std::uint64_t length) {
    // Positions above the largest signed 64-bit value are refused because the seek takes a signed
    // offset.
    auto position = checked_add(start_, offset);
    if (!position || *position > std::uint64_t{std::numeric_limits<std::int64_t>::max()})
      return fail(kInvalidTiffDirectory);
    TRY(input_.seek(SeekOrigin::Start, static_cast<std::int64_t>(*position)));
    std::vector<std::uint8_t> bytes(TRY(to_size(length)));
    TRY(input_.read_exact(bytes));
    return bytes;
  }

  ByteOrder order = ByteOrder::LittleEndian;
  bool big = false;

  // BigTIFF offsets and value fields are 8 bytes, classic ones 4.
  std::uint64_t offset_size() const { return big ? 8 : 4; }

  // A number of 1, 2, 4 or 8 bytes in the file's byte order.
  Result<std::uint64_t> number(ByteReader& reader, std::uint64_t size) const {
    switch (size) {
      case 1: return TRY(reader.u8());
      case 2: return TRY(reader.u16(order));
      case 4: return TRY(reader.u32(order));
      // Any size other than 1, 2 or 4 reads 8 bytes.
      default: return reader.u64(order);
    }
  }

 private:
  BufferedReader& input_;
  std::uint64_t start_;
};

// The first directory's offset, with the byte order and the TIFF kind set on the file.
Result<std::uint64_t> read_header(TiffFile& file) {
  std::vector<std::uint8_t> head = TRY(file.read_at(0, 8));
  TiffHeader kind = classify_tiff_header(head);
  if (kind == TiffHeader::Invalid) return fail(kInvalidTiffDirectory);
  // The header starts with "MM" for big-endian and "II" for little-endian; only the first byte is
  // tested, after classify_tiff_header has accepted the header.
  file.order = head[0] == 'M' ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
  ByteReader fields(head);
  TRY(fields.skip(4));
  // A classic TIFF holds the 4-byte offset right after the byte order and version.
  if (kind != TiffHeader::BigTiff) return file.number(fields, 4);
  // A BigTIFF then stores an offset size of 8 and a zero word, with its 8-byte offset at byte 8.
  if (TRY(fields.u16(file.order)) != 8 || TRY(fields.u16(file.order)) != 0) return fail(kInvalidTiffDirectory);
  file.big = true;
  std::vector<std::uint8_t> offset = TRY(file.read_at(8, 8));
  ByteReader offset_field(offset);
  return offset_field.u64(file.order);
}

// The value bytes of the first `values` values of an entry of `size`-byte values.
Result<std::vector<std::uint8_t>> value_bytes(TiffFile& file, const RawEntry& entry, std::uint64_t size,
                                              std::uint64_t values) {
  // This cannot overflow, since callers pass a size of at most 8 and at most kMaxListValues
  // values.
  std::uint64_t length = size * values;
  auto whole = checked_mul(entry.count, size);
  std::span<const std::uint8_t> field = std::span(entry.field).first(file.offset_size());
  // Values whose whole list fits the field are stored in it. In a classic TIFF, two SHORTs (4
  // bytes) are taken inline, while three (6 bytes) are read at the offset the field holds.
  if (whole && *whole <= file.offset_size()) return std::vector<std::uint8_t>(field.begin(), field.begin() + length);
  ByteReader offset_field(field);
  return file.read_at(TRY(file.number(offset_field, file.offset_size())), length);
}

std::optional<std::vector<std::uint64_t>> integer_values(TiffFile& file, const RawEntry& entry) {
  std::uint64_t size = integer_type_size(entry.type);
  // A list longer than kMaxListValues reads only its first kMaxListValues values.
  std::uint64_t values = std::min(entry.count, kMaxListValues);
  if (size == 0 || values == 0) return std::nullopt;
  Result<std::vector<std::uint8_t>> bytes = value_bytes(file, entry, size, values);
  if (!bytes) return std::nullopt;
  ByteReader reader(*bytes);
  std::vector<std::uint64_t> numbers;
  // A failed value read drops the whole list rather than failing the directory.
  while (!reader.at_end()) {
    std::optional<std::uint64_t> number = value_if_ok(file.number(reader, size));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  return numbers;
}

std::optional<std::uint64_t> integer_value(TiffFile& file, const RawEntry& entry) {
  std::optional<std::vector<std::uint64_t>> values = integer_values(file, entry);
  if (!values) return std::nullopt;
  // The list is nonempty here, since at least one value was read.
  return values->front();
}

std::optional<ExifRational> rational_value(TiffFile& file, const RawEntry& entry) {
  // Only the first rational is read. In a classic TIFF its 8 bytes never fit the 4-byte field and
  // always come from the offset.
  if (entry.type != kTypeRational || entry.count == 0) return std::nullopt;
  Result<std::vector<std::uint8_t>> bytes = value_bytes(file, entry, 8, 1);
  if (!bytes) return std::nullopt;
  ByteReader reader(*bytes);
  std::optional<std::uint32_t> numerator = value_if_ok(reader.u32(file.order));
  std::optional<std::uint32_t> denominator = value_if_ok(reader.u32(file.order));
  if (!numerator || !denominator) return std::nullopt;
  return ExifRational{*numerator, *denominator};
}

std::uint32_t side(std::optional<std::uint64_t> value) {
  // A missing or unreadable size becomes 0, and a value above 32 bits is clamped to the largest
  // 32-bit number.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value.value_or(0), std::numeric_limits<std::uint32_t>::max()));
}

std::uint16_t short_or_zero(std::uint64_t value) {
  // Out of range becomes 0 rather than being truncated.
  return value <= std::numeric_limits<std::uint16_t>::max() ? static_cast<std::uint16_t>(value) : 0;
}

void take_entry(TiffFile& file, const RawEntry& entry, TiffDirectory& directory) {
  switch (entry.tag) {
    case tag::kImageWidth: directory.width = side(integer_value(file, entry)); break;
    case tag::kImageLength: directory.height = side(integer_value(file, entry)); break;
    case tag::kBitsPerSample:
      if (auto values = integer_values(file, entry)) directory.bits_per_sample = std::move(*values);
      break;
    case tag::kPhotometric: directory.photometric = integer_value(file, entry); break;
    case tag::kOrientation:
      if (auto value = integer_value(file, entry)) directory.orientation = short_or_zero(*value);
      break;
    // A present but unreadable count falls back to 1.
    case tag::kSamplesPerPixel: directory.samples_per_pixel = integer_value(file, entry).value_or(1); break;
    case tag::kXResolution: directory.x_resolution = rational_value(file, entry); break;
    case tag::kYResolution: directory.y_resolution = rational_value(file, entry); break;
    case tag::kPlanarConfiguration: directory.planar_configuration = integer_value(file, entry); break;
    case tag::kResolutionUnit:
      if (auto value = integer_value(file, entry)) directory.resolution_unit = short_or_zero(*value);
      break;
    // Only the number of tile offsets is kept; the offsets themselves are not read.
    case tag::kTileOffsets: directory.tile_offsets_count = entry.count; break;
    case tag::kInkSet: directory.ink_set = integer_value(file, entry); break;
    case tag::kExtraSamples: directory.extra_samples = integer_values(file, entry); break;
    case tag::kSampleFormat: directory.sample_format = integer_values(file, entry); break;
    case tag::kIccProfile:
      // Only the length is kept, as count times type size, saturating on overflow; the profile
      // bytes are not read here.
      directory.icc_profile_length = saturating_mul(entry.count, any_type_size(entry.type));
      break;
    default: break;
  }
}

Result<std::vector<RawEntry>> parse_entries(const TiffFile& file, std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  std::vector<RawEntry> entries;
  while (!reader.at_end()) {
    // Each entry is a tag, a type, a count of 4 or 8 bytes and a value field of the same width.
    // That is 12 bytes in a classic TIFF and 20 in a BigTIFF, matching entry_size.
    RawEntry entry{.tag = TRY(reader.u16(file.order)), .type = TRY(reader.u16(file.order))};
    entry.count = TRY(file.number(reader, file.big ? 8 : 4));
    std::ranges::copy(TRY(reader.take(file.offset_size())), entry.field.begin());
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

Result<TiffDirectory> read_tiff_directory(BufferedReader& input, std::uint64_t start) {
  TiffFile file(input, start);
  std::uint64_t offset = TRY(read_header(file));
  std::uint64_t count_size = file.big ? 8 : 2;
  std::uint64_t entry_size = file.big ? 20 : 12;
  // The entry count takes 2 bytes in a classic TIFF and 8 in a BigTIFF.
  std::vector<std::uint8_t> count_bytes = TRY(file.read_at(offset, count_size));
  ByteReader count_field(count_bytes);
  std::uint64_t count = TRY(file.number(count_field, count_size));
  // With at most 65535 entries of up to 20 bytes, count times entry_size stays small.
  if (count > kMaxEntries) return fail(kInvalidTiffDirectory);
  auto entries_at = checked_add(offset, count_size);
  if (!entries_at) return fail(kInvalidTiffDirectory);
  std::vector<std::uint8_t> entry_bytes = TRY(file.read_at(*entries_at, count * entry_size));
  TiffDirectory directory;
  // The next-directory offset follows the entries. A failed read or a zero offset means no further
  // directory, without failing this one.
  Result<std::vector<std::uint8_t>> next = file.read_at(*entries_at + count * entry_size, file.offset_size());
  std::optional<std::uint64_t> next_offset;
  if (next) {
    ByteReader next_field(*next);
    next_offset = value_if_ok(file.number(next_field, file.offset_size()));
  }
  directory.more_directories = next_offset.value_or(0) != 0;
  std::vector<std::uint16_t> seen;
  for (const RawEntry& entry : TRY(parse_entries(file, entry_bytes))) {
    // The first entry of a tag wins; later duplicates are skipped.
    if (std::ranges::find(seen, entry.tag) != seen.end()) continue;
    seen.push_back(entry.tag);
    take_entry(file, entry, directory);
  }
  return directory;
}

}  // namespace quib
