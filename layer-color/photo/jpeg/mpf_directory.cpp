/*
 * Parses a Multi-Picture Format index held in memory into its image entries. header_is_big_endian
 * reads the byte-order mark, and MpfReader reads every later field in that order.
 * parse_mpf_directory follows the offset at byte 4 to the directory and gathers the image-count
 * and entry-table tags. It checks these against each other and the data size, then reads one
 * 16-byte entry per image. Any inconsistency fails the whole parse with kInvalidJpegMpfDirectory.
 */
#include "layer-color/photo/jpeg/mpf_directory.h"

#include <algorithm>
#include <optional>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint16_t kTagImageCount = 0xB001;
constexpr std::uint16_t kTagEntryTable = 0xB002;
constexpr std::uint16_t kTypeLong = 4;
constexpr std::uint16_t kTypeUndefined = 7;
constexpr std::uint32_t kMaxImages = 64;
// Each entry holds a 4-byte attribute, size and offset, then 4 bytes of dependent image numbers.
constexpr std::uint32_t kEntryBytes = 16;
constexpr std::size_t kDependentImageBytes = 4;
constexpr std::uint64_t kDirectoryEntryBytes = 12;
// Image data format (bits 24 to 26 of the attribute); 0 is JPEG.
constexpr std::uint32_t kDataFormatMask = 0x07000000;

// A reader over the MPF header that reads in the byte order the header names.
class MpfReader {
 public:
  MpfReader(std::span<const std::uint8_t> bytes, bool big_endian)
      : reader_(bytes, kInvalidJpegMpfDirectory), big_endian_(big_endian) {}

  Status seek(std::uint64_t position) {
    // A position equal to the size is allowed; any read after it then fails.
    if (position > reader_.size()) return fail(kInvalidJpegMpfDirectory);
    return reader_.seek(static_cast<std::size_t>(position));
  }
  Status skip(std::size_t n) { return reader_.skip(n); }
  Result<std::uint16_t> u16() { return big_endian_ ? reader_.u16_be() : reader_.u16_le(); }
  Result<std::uint32_t> u32() { return big_endian_ ? reader_.u32_be() : reader_.u32_le(); }

 private:
  ByteReader reader_;
  bool big_endian_;
};

struct EntryTable {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct DirectoryTags {
  std::optional<std::uint32_t> image_count;
  std::optional<EntryTable> table;
};

Result<bool> header_is_big_endian(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kBig[] = {0x4D, 0x4D, 0x00, 0x2A};
  static constexpr std::uint8_t kLittle[] = {0x49, 0x49, 0x2A, 0x00};
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kBig)) return true;
  if (bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, kLittle)) return false;
  return fail(kInvalidJpegMpfDirectory);
}

// The two tags the index needs, each at most once; the others are passed over.
Result<DirectoryTags> read_directory_tags(MpfReader& reader, std::uint16_t count) {
  DirectoryTags tags;
  for (std::uint16_t i = 0; i < count; ++i) {
    std::uint16_t tag = TRY(reader.u16());
    std::uint16_t type = TRY(reader.u16());
    std::uint32_t value_count = TRY(reader.u32());
    std::uint32_t value = TRY(reader.u32());
    if (tag == kTagImageCount) {
      // The count must be a single LONG and may appear only once.
      if (type != kTypeLong || value_count != 1 || tags.image_count) return fail(kInvalidJpegMpfDirectory);
      tags.image_count = value;
    } else if (tag == kTagEntryTable) {
      if (type != kTypeUndefined || tags.table) return fail(kInvalidJpegMpfDirectory);
      // For this tag the count field gives the table's byte length and the value field gives its
      // offset.
      tags.table = EntryTable{.offset = value, .length = value_count};
    }
  }
  return tags;
}

// An entry of the table; the numbers of its two dependent images are not read.
Result<MpEntry> read_entry(MpfReader& reader) {
  // The braced initializer is evaluated left to right, so attribute, size and offset are read in
  // file order.
  MpEntry entry{.attribute = TRY(reader.u32()), .size = TRY(reader.u32()), .offset = TRY(reader.u32())};
  TRY(reader.skip(kDependentImageBytes));
  // Any set format bit means the image is not JPEG, which rejects the whole index.
  if (entry.attribute & kDataFormatMask) return fail(kInvalidJpegMpfDirectory);
  return entry;
}

}  // namespace

Result<std::vector<MpEntry>> parse_mpf_directory(std::span<const std::uint8_t> bytes) {
  MpfReader reader(bytes, TRY(header_is_big_endian(bytes)));
  TRY(reader.seek(4));
  std::uint64_t directory = TRY(reader.u32());
  // A directory below 8 would overlap the 8-byte header.
  if (directory < 8) return fail(kInvalidJpegMpfDirectory);
  TRY(reader.seek(directory));
  std::uint16_t count = TRY(reader.u16());
  // The extra 6 bytes are the 2-byte count and the 4-byte next-directory offset. For example,
  // directory 8 with 2 entries ends at 8 + 24 + 6 = 38.
  std::uint64_t directory_end = directory + kDirectoryEntryBytes * count + 6;
  if (count == 0 || directory_end > bytes.size()) return fail(kInvalidJpegMpfDirectory);
  DirectoryTags tags = TRY(read_directory_tags(reader, count));
  if (!tags.image_count || !tags.table) return fail(kInvalidJpegMpfDirectory);
  std::uint32_t images = *tags.image_count;
  // The table must start after the directory and be exactly 16 bytes per image. For example, 2
  // images need a length of 32.
  if (images < 1 || images > kMaxImages || tags.table->offset < directory_end ||
      tags.table->length != std::uint64_t{kEntryBytes} * images)
    return fail(kInvalidJpegMpfDirectory);
  // Seeking fails past the end, and each entry read fails if the table runs out.
  TRY(reader.seek(tags.table->offset));
  std::vector<MpEntry> entries;
  for (std::uint32_t j = 0; j < images; ++j) entries.push_back(TRY(read_entry(reader)));
  return entries;
}

}  // namespace quib
