#include "layer-photo/photo/jpeg/mpf_directory.h"

#include <optional>

#include "layer-photo/photo/ifd/ifd_reader.h"
#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint16_t kTagImageCount = 0xB001;
constexpr std::uint16_t kTagEntryTable = 0xB002;
constexpr std::uint32_t kMaxImages = 64;
constexpr std::uint32_t kEntryBytes = 16;
constexpr std::size_t kDependentImageBytes = 4;
// Image data format (bits 24 to 26 of the attribute); 0 is JPEG.
constexpr std::uint32_t kDataFormatMask = 0x07000000;

struct EntryTable {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct DirectoryTags {
  std::optional<std::uint32_t> image_count;
  std::optional<EntryTable> table;
};

// The two tags the index needs, each at most once; the others are passed over.
Result<DirectoryTags> read_directory_tags(const IfdDirectory& directory) {
  IfdEntries entries = directory.entries(kInvalidJpegMpfDirectory);
  DirectoryTags tags;
  for (std::uint64_t i = 0; i < entries.count(); ++i) {
    IfdEntry entry = entries.entry(i);
    std::uint16_t tag = TRY(entry.tag());
    std::uint16_t type = TRY(entry.type());
    std::uint64_t value_count = TRY(entry.count());
    if (tag == kTagImageCount) {
      if (type != ifd_type::kLong || value_count != 1 || tags.image_count) return fail(kInvalidJpegMpfDirectory);
      tags.image_count = static_cast<std::uint32_t>(TRY(TRY(directory.value(entry)).integer(0)));
    } else if (tag == kTagEntryTable) {
      if (type != ifd_type::kUndefined || tags.table) return fail(kInvalidJpegMpfDirectory);
      tags.table = EntryTable{.offset = TRY(entry.value_offset()), .length = value_count};
    }
  }
  return tags;
}

// An entry of the table; the numbers of its two dependent images are not read.
Result<MpEntry> read_entry(ByteReader& table, ByteOrder order) {
  MpEntry entry{.attribute = TRY(table.u32(order)), .size = TRY(table.u32(order)), .offset = TRY(table.u32(order))};
  TRY(table.skip(kDependentImageBytes));
  if (entry.attribute & kDataFormatMask) return fail(kInvalidJpegMpfDirectory);
  return entry;
}

}  // namespace

// The MP header starts as classic TIFF data does, and its index directory follows the header.
Result<std::vector<MpEntry>> parse_mpf_directory(std::span<const std::uint8_t> bytes) {
  Ifd0Parse directory = parse_ifd0(bytes);
  if (!directory || directory->offset < kTiffHeaderSize) return fail(kInvalidJpegMpfDirectory);
  std::uint64_t directory_end = directory->end();
  if (directory->count == 0 || directory_end > bytes.size()) return fail(kInvalidJpegMpfDirectory);
  DirectoryTags tags = TRY(read_directory_tags(*directory));
  if (!tags.image_count || !tags.table) return fail(kInvalidJpegMpfDirectory);
  std::uint32_t images = *tags.image_count;
  if (images < 1 || images > kMaxImages || tags.table->offset < directory_end ||
      tags.table->length != std::uint64_t{kEntryBytes} * images)
    return fail(kInvalidJpegMpfDirectory);
  ByteReader table = TRY(ByteReader(bytes, kInvalidJpegMpfDirectory).at(tags.table->offset));
  std::vector<MpEntry> entries;
  for (std::uint32_t j = 0; j < images; ++j) entries.push_back(TRY(read_entry(table, directory->format.order)));
  return entries;
}

}  // namespace quib
