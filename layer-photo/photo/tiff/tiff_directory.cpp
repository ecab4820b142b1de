/*
 * Reads the first image directory of a TIFF photo straight from the input, without the TIFF
 * library, into a TiffDirectory. read_header sets the byte order and field sizes that TiffFile
 * then uses for every count, offset and value read after it. read_tiff_directory reads the whole
 * entry block at once, notes whether another directory follows, and passes each entry, first
 * occurrence of a tag only, to take_entry, which fills the fields it handles. A bad header, entry
 * count or entry block fails with kInvalidTiffDirectory, while a value that cannot be read or has
 * the wrong type leaves its field unset or defaulted.
 */
#include "layer-photo/photo/tiff/tiff_directory.h"

#include <algorithm>
#include <bitset>
#include <limits>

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

// Per-sample lists are read up to the largest samples-per-pixel value.
constexpr std::uint64_t kMaxListValues = 65535;
// More entries than this fail the directory, which keeps the entry block's single read, count
// times entry size, bounded.
constexpr std::uint64_t kMaxEntries = 65535;

// Reads the photo's bytes by their offset from its first byte.
class TiffFile {
 public:
  TiffFile(BufferedReader& input, std::uint64_t start) : input_(input), start_(start) {}

  // Offsets count from the photo's first byte; the sum must fit the signed seek position. A length
  // that does not fit size_t fails in to_size, and a short input fails in read_exact.
  Result<std::vector<std::uint8_t>> read_at(std::uint64_t offset, std::uint64_t length) {
    auto position = checked_add(start_, offset);
    if (!position || *position > std::uint64_t{std::numeric_limits<std::int64_t>::max()})
      return fail(kInvalidTiffDirectory);
    TRY(input_.seek(SeekOrigin::Start, static_cast<std::int64_t>(*position)));
    std::vector<std::uint8_t> bytes(TRY(to_size(length)));
    TRY(input_.read_exact(bytes));
    return bytes;
  }

  // A directory's entry count at `offset`, in the file's format.
  Result<std::uint64_t> read_count_at(std::uint64_t offset) {
    std::vector<std::uint8_t> bytes = TRY(read_at(offset, format.count_size()));
    ByteReader field(bytes, kInvalidTiffDirectory);
    return format.read_count(field);
  }

  // An offset at `offset`, in the file's format.
  Result<std::uint64_t> read_offset_at(std::uint64_t offset) {
    std::vector<std::uint8_t> bytes = TRY(read_at(offset, format.field_size()));
    ByteReader field(bytes, kInvalidTiffDirectory);
    return format.read_offset(field);
  }

  // Set by read_header; every count, offset and value read depends on it, so the header must be
  // read first.
  IfdFormat format;

 private:
  BufferedReader& input_;
  std::uint64_t start_;
};

// The first directory's offset, with the file's format set.
Result<std::uint64_t> read_header(TiffFile& file) {
  std::vector<std::uint8_t> head = TRY(file.read_at(0, kTiffHeaderSize));
  std::optional<IfdFormat> format = tiff_format(head);
  if (!format) return fail(kInvalidTiffDirectory);
  file.format = *format;
  // The wider header of the 64-bit format holds its first offset after the header bytes read here,
  // so it is read on its own; the classic header holds it after its first 4 bytes.
  if (format->big) return file.read_offset_at(kTiffHeaderSize);
  ByteReader fields(head, kInvalidTiffDirectory);
  TRY(fields.skip(4));
  return format->read_offset(fields);
}

// The bytes of the first `values` values of an entry: in its value field, or read from the
// file at its offset.
Result<std::vector<std::uint8_t>> value_bytes(TiffFile& file, const IfdEntry& entry, std::uint64_t values) {
  // A value that fits in the entry's field is taken whole from there; otherwise `values` values of
  // the entry's type are read at its offset.
  if (std::optional<IfdValue> stored = TRY(entry.inline_value()))
    return std::vector<std::uint8_t>(stored->bytes().begin(), stored->bytes().end());
  std::uint64_t length = ifd_type_size(TRY(entry.type())) * values;
  return file.read_at(TRY(entry.value_offset()), length);
}

Result<std::vector<std::uint64_t>> read_integers(TiffFile& file, const IfdEntry& entry, std::uint64_t values) {
  std::vector<std::uint8_t> bytes = TRY(value_bytes(file, entry, values));
  IfdValue value(bytes, TRY(entry.type()), file.format.order, kInvalidTiffDirectory);
  std::vector<std::uint64_t> numbers;
  // Any value that cannot be read fails the whole list.
  for (std::uint64_t i = 0; i < values; ++i) numbers.push_back(TRY(value.integer(i)));
  return numbers;
}

std::optional<std::vector<std::uint64_t>> integer_values(TiffFile& file, const IfdEntry& entry, std::uint16_t type,
                                                         std::uint64_t count) {
  // A huge count reads at most 65535 values; a non-integer type, a zero count or any read failure
  // gives none.
  std::uint64_t values = std::min(count, kMaxListValues);
  if (!ifd_integer_type(type) || values == 0) return std::nullopt;
  return value_if_ok(read_integers(file, entry, values));
}

std::optional<std::uint64_t> integer_value(TiffFile& file, const IfdEntry& entry, std::uint16_t type,
                                           std::uint64_t count) {
  std::optional<std::vector<std::uint64_t>> values = integer_values(file, entry, type, count);
  if (!values) return std::nullopt;
  return values->front();
}

Result<IfdRational> read_rational(TiffFile& file, const IfdEntry& entry) {
  std::vector<std::uint8_t> bytes = TRY(value_bytes(file, entry, 1));
  return IfdValue(bytes, ifd_type::kRational, file.format.order, kInvalidTiffDirectory).rational(0);
}

std::optional<IfdRational> rational_value(TiffFile& file, const IfdEntry& entry, std::uint16_t type,
                                          std::uint64_t count) {
  // Only the first rational is read.
  if (type != ifd_type::kRational || count == 0) return std::nullopt;
  return value_if_ok(read_rational(file, entry));
}

std::uint32_t side(std::optional<std::uint64_t> value) {
  // Absent gives 0; a value beyond 32 bits is clamped to the largest 32-bit side.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value.value_or(0), std::numeric_limits<std::uint32_t>::max()));
}

std::uint16_t short_or_zero(std::uint64_t value) {
  // Out of range gives 0 rather than truncating, so 65537 becomes 0, not 1.
  return value <= std::numeric_limits<std::uint16_t>::max() ? static_cast<std::uint16_t>(value) : 0;
}

Status take_entry(TiffFile& file, const IfdEntry& entry, std::uint16_t tag, TiffDirectory& directory) {
  // A type or count that cannot be read fails the directory; values are read lazily, only for the
  // tags handled below.
  std::uint16_t type = TRY(entry.type());
  std::uint64_t count = TRY(entry.count());
  auto integer = [&] { return integer_value(file, entry, type, count); };
  auto integers = [&] { return integer_values(file, entry, type, count); };
  switch (tag) {
    case tag::kImageWidth: directory.width = side(integer()); break;
    case tag::kImageLength: directory.height = side(integer()); break;
    case tag::kBitsPerSample:
      if (auto values = integers()) directory.bits_per_sample = std::move(*values);
      break;
    case tag::kPhotometric: directory.photometric = integer(); break;
    case tag::kOrientation:
      if (auto value = integer()) directory.orientation = short_or_zero(*value);
      break;
    // Present but unreadable counts as one sample per pixel.
    case tag::kSamplesPerPixel: directory.samples_per_pixel = integer().value_or(1); break;
    case tag::kXResolution: directory.x_resolution = rational_value(file, entry, type, count); break;
    case tag::kYResolution: directory.y_resolution = rational_value(file, entry, type, count); break;
    case tag::kPlanarConfiguration: directory.planar_configuration = integer(); break;
    case tag::kResolutionUnit:
      if (auto value = integer()) directory.resolution_unit = short_or_zero(*value);
      break;
    // Only the count is kept; the offsets themselves are not read.
    case tag::kTileOffsets: directory.tile_offsets_count = count; break;
    case tag::kInkSet: directory.ink_set = integer(); break;
    case tag::kExtraSamples: directory.extra_samples = integers(); break;
    case tag::kSampleFormat: directory.sample_format = integers(); break;
    // The profile's byte length from the entry alone, saturating; its bytes are not read here.
    case tag::kIccProfile: directory.icc_profile_length = saturating_mul(count, ifd_type_size(type)); break;
    default: break;
  }
  return {};
}

// The entries in file order; an entry whose tag an earlier entry has is passed over.
Status take_entries(TiffFile& file, const IfdEntries& entries, TiffDirectory& directory) {
  // One flag per possible tag value; the first entry of a tag wins and is the only one recorded in
  // tag_types.
  std::bitset<std::numeric_limits<std::uint16_t>::max() + 1> seen;
  for (std::uint64_t i = 0; i < entries.count(); ++i) {
    IfdEntry entry = entries.entry(i);
    std::uint16_t tag = TRY(entry.tag());
    if (seen.test(tag)) continue;
    seen.set(tag);
    directory.tag_types.push_back({tag, TRY(entry.type())});
    TRY(take_entry(file, entry, tag, directory));
  }
  return {};
}

}  // namespace

Result<TiffDirectory> read_tiff_directory(BufferedReader& input, std::uint64_t start) {
  TiffFile file(input, start);
  std::uint64_t offset = TRY(read_header(file));
  IfdFormat format = file.format;
  std::uint64_t count = TRY(file.read_count_at(offset));
  // Checked before the count is multiplied by the entry size.
  if (count > kMaxEntries) return fail(kInvalidTiffDirectory);
  auto entries_at = checked_add(offset, format.count_size());
  if (!entries_at) return fail(kInvalidTiffDirectory);
  std::vector<std::uint8_t> entry_bytes = TRY(file.read_at(*entries_at, count * format.entry_size()));
  TiffDirectory directory;
  std::optional<std::uint64_t> next_offset =
      value_if_ok(file.read_offset_at(*entries_at + count * format.entry_size()));
  directory.more_directories = next_offset.value_or(0) != 0;
  TRY(take_entries(file, IfdEntries(entry_bytes, format, count, kInvalidTiffDirectory), directory));
  return directory;
}

}  // namespace quib
