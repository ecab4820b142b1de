#include "layer-photo/photo/exif/exif_reader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <variant>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

enum class ExifDirectoryKind { Ifd0, Exif, Gps };

constexpr std::uint16_t kMaxDirectoryEntries = 1024;

// The reading state of one Exif read: where the TIFF data lies in its source, its format and
// what is left of the read budget.
class ExifCursor {
 public:
  using Source = std::variant<BufferedReader*, std::span<const std::uint8_t>>;

  ExifCursor(Source source, std::uint64_t block_start, std::uint64_t block_length)
      : source_(source), block_start_(block_start), block_length_(block_length) {}

  // Whether length bytes at offset (relative to the TIFF header) lie inside the data.
  bool holds(std::uint64_t offset, std::uint64_t length) const { return offset + length <= block_length_; }

  Status charge(std::uint64_t length) {
    if (budget_left_ < length) return fail(kPhotoMetadataExceeds64MiB);
    budget_left_ -= length;
    return {};
  }

  // A bounded read of length bytes at offset, charged to the budget.
  Result<std::vector<std::uint8_t>> read_bytes(std::uint64_t offset, std::uint64_t length) {
    if (!holds(offset, length)) return fail(kInvalidExifDirectory);
    TRY(charge(length));
    return copy_charged(offset, length);
  }

  // The length bytes at offset, which lie inside the data and have been charged.
  Result<std::vector<std::uint8_t>> copy_charged(std::uint64_t offset, std::uint64_t length) {
    if (auto* memory = std::get_if<std::span<const std::uint8_t>>(&source_)) {
      ByteReader at = TRY(ByteReader(*memory, kInvalidExifDirectory).at(offset));
      std::span<const std::uint8_t> bytes = TRY(at.take(static_cast<std::size_t>(length)));
      return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    BufferedReader& stream = *std::get<BufferedReader*>(source_);
    TRY(stream.seek(SeekOrigin::Start, static_cast<std::int64_t>(block_start_ + offset)));
    TRY(stream.read_exact(bytes));
    return bytes;
  }

  IfdFormat format() const { return format_; }
  void set_format(IfdFormat format) { format_ = format; }

 private:
  Source source_;
  std::uint64_t block_start_;
  std::uint64_t block_length_;
  std::uint64_t budget_left_ = kExifReadBudget;
  IfdFormat format_;
};

// One directory as read: its kept entries in file order and the sub-directory pointers found.
struct ExifDirectory {
  std::vector<ExifEntry> entries;
  std::optional<std::uint32_t> exif_offset;
  std::optional<std::uint32_t> gps_offset;
};

bool tag_kept(ExifDirectoryKind kind, std::uint16_t tag) {
  switch (kind) {
    case ExifDirectoryKind::Ifd0: {
      constexpr std::array<std::uint16_t, 9> kDescriptive{
          270, 271, 272, 305, 306, 315, 33432, exif_tag::kXmlPacket, exif_tag::kIptcNaa};
      return std::ranges::find(kDescriptive, tag) != kDescriptive.end();
    }
    case ExifDirectoryKind::Exif: {
      // MakerNote, PixelXDimension, PixelYDimension and the Interoperability pointer.
      constexpr std::array<std::uint16_t, 4> kDropped{37500, 40962, 40963, 40965};
      return std::ranges::find(kDropped, tag) == kDropped.end();
    }
    case ExifDirectoryKind::Gps:
      return true;
  }
  return false;
}

// Notes a sub-directory pointer entry; pointers of another type or count are ignored.
void note_pointer(ExifDirectory& directory, std::uint16_t tag, std::uint16_t type,
                  std::uint32_t count, std::uint32_t offset) {
  if ((type != ifd_type::kLong && type != ifd_type::kIfd) || count != 1) return;
  (tag == exif_tag::kExifPointer ? directory.exif_offset : directory.gps_offset) = offset;
}

// An entry a directory keeps, before its value is copied: the value its value field holds, or
// where in the data the value lies.
struct KeptEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::optional<IfdValue> inline_value;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The entries a directory keeps, in file order, found without copying a value; the
// sub-directory pointers among them go into `directory`. A value that lies outside the data
// loses only its entry. Each value to read from the data is charged to the budget here, so
// that a directory whose values would pass it fails at the entry that would, before any value
// is copied.
Result<std::vector<KeptEntry>> find_kept_entries(ExifCursor& cursor, const IfdEntries& entries,
                                                 ExifDirectoryKind kind, ExifDirectory& directory) {
  std::vector<KeptEntry> kept;
  for (std::uint64_t i = 0; i < entries.count(); ++i) {
    IfdEntry entry = entries.entry(i);
    std::uint16_t tag = TRY(entry.tag());
    std::uint16_t type = TRY(entry.type());
    // A classic entry's count has 32 bits.
    auto value_count = static_cast<std::uint32_t>(TRY(entry.count()));
    if (tag == exif_tag::kExifPointer || tag == exif_tag::kGpsPointer) {
      note_pointer(directory, tag, type, value_count, static_cast<std::uint32_t>(TRY(entry.value_offset())));
      continue;
    }
    std::uint32_t type_size = exif_type_size(type);
    if (type_size == 0 || value_count == 0 || !tag_kept(kind, tag)) continue;

    KeptEntry found{.tag = tag, .type = type, .count = value_count, .inline_value = TRY(entry.inline_value())};
    if (!found.inline_value) {
      found.size = std::uint64_t(value_count) * type_size;
      found.offset = TRY(entry.value_offset());
      if (!cursor.holds(found.offset, found.size)) continue;
      TRY(cursor.charge(found.size));
    }
    kept.push_back(found);
  }
  return kept;
}

// The kept entries among a directory's entries, with their values.
Result<ExifDirectory> keep_entries(ExifCursor& cursor, const IfdEntries& entries, ExifDirectoryKind kind) {
  ExifDirectory directory;
  std::vector<KeptEntry> kept = TRY(find_kept_entries(cursor, entries, kind, directory));
  for (const KeptEntry& found : kept) {
    std::vector<std::uint8_t> value;
    if (found.inline_value)
      value.assign(found.inline_value->bytes().begin(), found.inline_value->bytes().end());
    else
      value = TRY(cursor.copy_charged(found.offset, found.size));
    directory.entries.push_back({std::move(value), found.count, found.tag, found.type});
  }
  return directory;
}

Result<ExifDirectory> read_exif_ifd(ExifCursor& cursor, std::uint32_t offset, ExifDirectoryKind kind) {
  IfdFormat format = cursor.format();
  std::vector<std::uint8_t> count_bytes = TRY(cursor.read_bytes(offset, format.count_size()));
  ByteReader count_field(count_bytes, kInvalidExifDirectory);
  std::uint64_t count = TRY(format.read_count(count_field));
  if (count > kMaxDirectoryEntries) return fail(kInvalidExifDirectory);
  std::vector<std::uint8_t> entry_bytes =
      TRY(cursor.read_bytes(std::uint64_t(offset) + format.count_size(), count * format.entry_size()));
  return keep_entries(cursor, IfdEntries(entry_bytes, format, count, kInvalidExifDirectory), kind);
}

// Removes the first entry with the tag and returns its value.
std::optional<std::vector<std::uint8_t>> take_entry(std::vector<ExifEntry>& entries,
                                                    std::uint16_t tag) {
  auto found = std::ranges::find(entries, tag, &ExifEntry::tag);
  if (found == entries.end()) return std::nullopt;
  std::vector<std::uint8_t> value = std::move(found->value);
  entries.erase(found);
  return value;
}

// A sub-directory's entries; a damaged sub-directory only loses its own entries.
std::vector<ExifEntry> read_sub_directory(ExifCursor& cursor, std::optional<std::uint32_t> offset,
                                          ExifDirectoryKind kind) {
  if (!offset) return {};
  auto directory = read_exif_ifd(cursor, *offset, kind);
  return directory ? std::move(directory->entries) : std::vector<ExifEntry>{};
}

void make_little_endian(std::vector<ExifEntry>& entries) {
  for (ExifEntry& entry : entries) {
    std::size_t unit = exif_swap_unit(entry.type);
    for (auto it = entry.value.begin(); it != entry.value.end(); it += unit)
      std::reverse(it, it + static_cast<std::ptrdiff_t>(unit));
  }
}

// Everything after IFD0: XMP and IPTC split out, the sub-directories read, the values made
// little-endian.
ExifData finish_exif_data(ExifCursor& cursor, ExifDirectory ifd0) {
  ExifData data;
  data.ifd0 = std::move(ifd0.entries);
  data.xmp = take_entry(data.ifd0, exif_tag::kXmlPacket);
  data.iptc = take_entry(data.ifd0, exif_tag::kIptcNaa);
  data.exif = read_sub_directory(cursor, ifd0.exif_offset, ExifDirectoryKind::Exif);
  data.gps = read_sub_directory(cursor, ifd0.gps_offset, ExifDirectoryKind::Gps);
  if (cursor.format().order == ByteOrder::BigEndian) {
    make_little_endian(data.ifd0);
    make_little_endian(data.exif);
    make_little_endian(data.gps);
  }
  return data;
}

// A BigTIFF block or one without IFD0 holds no entries; any other absence is damage.
Result<ExifData> without_ifd0(IfdAbsence absence) {
  if (absence == IfdAbsence::Damaged) return fail(kInvalidExifDirectory);
  return ExifData{};
}

}  // namespace

std::span<const std::uint8_t> strip_exif_prefix(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 6> kPrefix{'E', 'x', 'i', 'f', 0, 0};
  if (bytes.size() >= kPrefix.size() && std::equal(kPrefix.begin(), kPrefix.end(), bytes.begin()))
    return bytes.subspan(kPrefix.size());
  return bytes;
}

Result<ExifData> read_exif_block(BufferedReader& stream, std::uint64_t start,
                                 std::uint64_t length) {
  ExifCursor cursor(&stream, start, length);
  std::vector<std::uint8_t> header = TRY(cursor.read_bytes(0, kTiffHeaderSize));
  std::expected<TiffStart, IfdAbsence> tiff = parse_tiff_header(header);
  if (!tiff) return without_ifd0(tiff.error());
  cursor.set_format(tiff->format);
  ExifDirectory ifd0 = TRY(read_exif_ifd(cursor, tiff->ifd0_offset, ExifDirectoryKind::Ifd0));
  return finish_exif_data(cursor, std::move(ifd0));
}

Result<ExifData> exif_data_in(const Ifd0Parse& ifd0) {
  if (!ifd0) return without_ifd0(ifd0.error());
  std::optional<std::span<const std::uint8_t>> entries = ifd0->entry_bytes();
  if (ifd0->count > kMaxDirectoryEntries || !entries) return fail(kInvalidExifDirectory);
  ExifCursor cursor(ifd0->data, 0, ifd0->data.size());
  cursor.set_format(ifd0->format);
  TRY(cursor.charge(kTiffHeaderSize + ifd0->format.count_size() + entries->size()));
  ExifDirectory directory = TRY(keep_entries(
      cursor, IfdEntries(*entries, ifd0->format, ifd0->count, kInvalidExifDirectory), ExifDirectoryKind::Ifd0));
  return finish_exif_data(cursor, std::move(directory));
}

Result<ExifData> parse_exif(std::span<const std::uint8_t> bytes) {
  return exif_data_in(parse_ifd0(strip_exif_prefix(bytes)));
}

ExifReading read_exif(std::span<const std::uint8_t> bytes) {
  Ifd0Parse ifd0 = parse_ifd0(strip_exif_prefix(bytes));
  return {.placement = exif_orientation_in(ifd0), .data = value_if_ok(exif_data_in(ifd0))};
}

}  // namespace quib
