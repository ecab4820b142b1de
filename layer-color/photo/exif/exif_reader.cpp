/*
 * Reads the TIFF structure of an Exif block into IFD0, Exif and GPS entry lists, plus the XMP and
 * IPTC values taken out of IFD0. The block can come from a region of a stream or from a span in
 * memory. One ExifCursor holds the source, the block bounds, the byte order and a read budget that
 * every read of the parse draws on. read_exif classifies the header, sets the byte order, reads
 * IFD0 and then follows its two sub-directory pointers; each directory keeps only the tags
 * tag_kept allows. Values of a big-endian block are swapped to little-endian only after every read
 * is done, because the cursor still decodes in the file's order until then.
 */
#include "layer-color/photo/exif/exif_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <variant>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

enum class ExifDirectoryKind { Ifd0, Exif, Gps };

// A directory entry is a 2-byte tag, a 2-byte type, a 4-byte count and a 4-byte value-or-offset
// field.
constexpr std::size_t kEntrySize = 12;
// Caps a directory's entry read at 1024 * 12 = 12288 bytes; a larger count fails the directory.
constexpr std::uint16_t kMaxDirectoryEntries = 1024;

// The reading state of one Exif read: where the TIFF data lies in its source, its byte order
// and what is left of the read budget.
class ExifCursor {
 public:
  using Source = std::variant<BufferedReader*, std::span<const std::uint8_t>>;

  // block_start is where the TIFF header sits in a stream source; parse_exif passes 0 and the span
  // size, so the bounds check below also keeps span copies inside the span.
  ExifCursor(Source source, std::uint64_t block_start, std::uint64_t block_length)
      : source_(source), block_start_(block_start), block_length_(block_length) {}

  // A bounded read of length bytes at offset (relative to the TIFF header), charged to the
  // budget.
  Result<std::vector<std::uint8_t>> read_bytes(std::uint64_t offset, std::uint64_t length) {
    // The bounds check comes before the budget check, so a read outside the block fails with
    // kInvalidExifDirectory and charges nothing; read_exif_ifd treats that error as skippable for
    // an out-of-line value.
    if (offset + length > block_length_) return fail(kInvalidExifDirectory);
    // The budget counts every requested byte of this cursor, including the header and the entry
    // counts, across all directories.
    if (budget_left_ < length) return fail(kPhotoMetadataExceeds64MiB);
    budget_left_ -= length;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (auto* memory = std::get_if<std::span<const std::uint8_t>>(&source_)) {
      std::copy_n(memory->begin() + static_cast<std::ptrdiff_t>(offset), bytes.size(),
                  bytes.begin());
      return bytes;
    }
    BufferedReader& stream = *std::get<BufferedReader*>(source_);
    // Each stream read seeks to an absolute position, so directories and values can be read in any
    // order.
    TRY(stream.seek(SeekOrigin::Start, static_cast<std::int64_t>(block_start_ + offset)));
    TRY(stream.read_exact(bytes));
    return bytes;
  }

  bool little_endian() const { return little_endian_; }
  void set_little_endian(bool little_endian) { little_endian_ = little_endian; }
  std::uint16_t u16(const std::uint8_t* p) const {
    return little_endian_ ? load_u16_le(p) : load_u16_be(p);
  }
  std::uint32_t u32(const std::uint8_t* p) const {
    return little_endian_ ? load_u32_le(p) : load_u32_be(p);
  }

 private:
  Source source_;
  std::uint64_t block_start_;
  std::uint64_t block_length_;
  std::uint64_t budget_left_ = kExifReadBudget;
  // Little-endian until read_exif sees an MM header; read_exif sets it before decoding any
  // multi-byte field.
  bool little_endian_ = true;
};

// One directory as read: its kept entries in file order and the sub-directory pointers found.
struct ExifDirectory {
  std::vector<ExifEntry> entries;
  std::optional<std::uint32_t> exif_offset;
  std::optional<std::uint32_t> gps_offset;
};

// IFD0 keeps only a fixed list of tags, which includes the XML packet and IPTC; Exif keeps all but
// four; GPS keeps every tag.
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
  // Only a single LONG or IFD value counts as a pointer; a later pointer entry with the same tag
  // overwrites an earlier one.
  if ((type != exif_type::kLong && type != exif_type::kIfd) || count != 1) return;
  (tag == exif_tag::kExifPointer ? directory.exif_offset : directory.gps_offset) = offset;
}

Result<ExifDirectory> read_exif_ifd(ExifCursor& cursor, std::uint32_t offset,
                                    ExifDirectoryKind kind) {
  std::vector<std::uint8_t> count_bytes = TRY(cursor.read_bytes(offset, 2));
  std::uint16_t count = cursor.u16(count_bytes.data());
  // A count over 1024 fails this directory before any entry bytes are read.
  if (count > kMaxDirectoryEntries) return fail(kInvalidExifDirectory);
  std::vector<std::uint8_t> entry_bytes =
      TRY(cursor.read_bytes(std::uint64_t(offset) + 2, count * kEntrySize));

  ExifDirectory directory;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = entry_bytes.data() + i * kEntrySize;
    std::uint16_t tag = cursor.u16(entry);
    std::uint16_t type = cursor.u16(entry + 2);
    std::uint32_t value_count = cursor.u32(entry + 4);
    const std::uint8_t* value_field = entry + 8;
    // Pointer entries are never stored as entries. Sub-directories also note them, but
    // read_sub_directory drops those offsets, so pointers are followed only from IFD0.
    if (tag == exif_tag::kExifPointer || tag == exif_tag::kGpsPointer) {
      note_pointer(directory, tag, type, value_count, cursor.u32(value_field));
      continue;
    }
    std::uint32_t type_size = exif_type_size(type);
    // Unknown types (size 0), empty values and tags this kind drops are skipped without reading
    // their value.
    if (type_size == 0 || value_count == 0 || !tag_kept(kind, tag)) continue;

    // Computed in 64 bits because a 32-bit count times the type size can exceed 32 bits. For
    // example, 3 values of size 2 give 6 bytes, which is more than 4, so the value is read out of
    // line.
    std::uint64_t size = std::uint64_t(value_count) * type_size;
    std::vector<std::uint8_t> value;
    // Values of up to 4 bytes lie at the start of the value field itself. For example, 2 values of
    // size 2 fill the field.
    if (size <= 4) {
      value.assign(value_field, value_field + size);
    } else {
      auto read = cursor.read_bytes(cursor.u32(value_field), size);
      // A value outside the block drops only this entry. A budget or stream failure still fails
      // the whole directory.
      if (!read && read.error() == kInvalidExifDirectory) continue;
      value = TRY(std::move(read));
    }
    // The value stays in the file's byte order here; read_exif swaps it later.
    directory.entries.push_back({std::move(value), value_count, tag, type});
  }
  return directory;
}

// Removes the first entry with the tag and returns its value.
std::optional<std::vector<std::uint8_t>> take_entry(std::vector<ExifEntry>& entries,
                                                    std::uint16_t tag) {
  // Only the first match is removed, so a duplicate of the tag stays in the list.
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
  // The error is discarded, so a damaged sub-directory gives no entries while IFD0 is kept.
  return directory ? std::move(directory->entries) : std::vector<ExifEntry>{};
}

// Reverses each run of exif_swap_unit(type) bytes in place. With a unit of 2, bytes 01 02 03 04
// become 02 01 04 03.
void make_little_endian(std::vector<ExifEntry>& entries) {
  for (ExifEntry& entry : entries) {
    std::size_t unit = exif_swap_unit(entry.type);
    for (auto it = entry.value.begin(); it != entry.value.end(); it += unit)
      std::reverse(it, it + static_cast<std::ptrdiff_t>(unit));
  }
}

enum class TiffHeader { LittleEndian, BigEndian, BigTiff, Invalid };

// read_exif passes the 8 header bytes, so comparing the first 4 stays in range.
TiffHeader classify_header(const std::vector<std::uint8_t>& header) {
  constexpr std::array<std::uint8_t, 4> kLittle{'I', 'I', 0x2A, 0x00};
  constexpr std::array<std::uint8_t, 4> kBig{'M', 'M', 0x00, 0x2A};
  constexpr std::array<std::uint8_t, 4> kBigTiffLittle{'I', 'I', 0x2B, 0x00};
  constexpr std::array<std::uint8_t, 4> kBigTiffBig{'M', 'M', 0x00, 0x2B};
  auto starts_with = [&](const std::array<std::uint8_t, 4>& magic) {
    return std::equal(magic.begin(), magic.end(), header.begin());
  };
  if (starts_with(kLittle)) return TiffHeader::LittleEndian;
  if (starts_with(kBig)) return TiffHeader::BigEndian;
  if (starts_with(kBigTiffLittle) || starts_with(kBigTiffBig)) return TiffHeader::BigTiff;
  return TiffHeader::Invalid;
}

Result<ExifData> read_exif(ExifCursor& cursor) {
  std::vector<std::uint8_t> header = TRY(cursor.read_bytes(0, 8));
  switch (classify_header(header)) {
    case TiffHeader::LittleEndian:
      break;
    case TiffHeader::BigEndian:
      cursor.set_little_endian(false);
      break;
    case TiffHeader::BigTiff:
      // BigTIFF gives empty data, not an error.
      return ExifData{};
    case TiffHeader::Invalid:
      return fail(kInvalidExifDirectory);
  }
  std::uint32_t ifd0_offset = cursor.u32(header.data() + 4);
  // An IFD0 offset of 0 means there is no directory, so the result is empty data.
  if (ifd0_offset == 0) return ExifData{};

  // A failure in IFD0 fails the whole read, unlike a failure in a sub-directory.
  ExifDirectory ifd0 = TRY(read_exif_ifd(cursor, ifd0_offset, ExifDirectoryKind::Ifd0));
  ExifData data;
  data.ifd0 = std::move(ifd0.entries);
  // XMP and IPTC are taken out of ifd0 and appear only in their own fields. They are not
  // byte-swapped below.
  data.xmp = take_entry(data.ifd0, exif_tag::kXmlPacket);
  data.iptc = take_entry(data.ifd0, exif_tag::kIptcNaa);
  data.exif = read_sub_directory(cursor, ifd0.exif_offset, ExifDirectoryKind::Exif);
  data.gps = read_sub_directory(cursor, ifd0.gps_offset, ExifDirectoryKind::Gps);
  if (!cursor.little_endian()) {
    make_little_endian(data.ifd0);
    make_little_endian(data.exif);
    make_little_endian(data.gps);
  }
  return data;
}

}  // namespace

// Drops a leading "Exif\0\0" of 6 bytes when present; any other input is returned unchanged.
std::span<const std::uint8_t> strip_exif_prefix(std::span<const std::uint8_t> bytes) {
  constexpr std::array<std::uint8_t, 6> kPrefix{'E', 'x', 'i', 'f', 0, 0};
  if (bytes.size() >= kPrefix.size() && std::equal(kPrefix.begin(), kPrefix.end(), bytes.begin()))
    return bytes.subspan(kPrefix.size());
  return bytes;
}

Result<ExifData> read_exif_block(BufferedReader& stream, std::uint64_t start,
                                 std::uint64_t length) {
  ExifCursor cursor(&stream, start, length);
  return read_exif(cursor);
}

Result<ExifData> parse_exif(std::span<const std::uint8_t> bytes) {
  std::span<const std::uint8_t> data = strip_exif_prefix(bytes);
  ExifCursor cursor(data, 0, data.size());
  return read_exif(cursor);
}

}  // namespace quib
