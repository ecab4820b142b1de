/*
 * Writes kept Exif entries as one little-endian TIFF block in two passes. encode_exif first plans
 * the layout from directory sizes and stores each sub-directory's offset in its IFD0 pointer
 * entry; then write_exif_ifd appends IFD0 and each sub-directory in that same order. Each
 * directory is its entry table followed by its out-of-line values, so the planned offsets hold
 * only while both passes agree on sizes, which the final invariant confirms.
 */
#include "layer-photo/photo/exif/exif_encoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "layer-photo/photo/ifd/ifd_reader.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::size_t kMaxEntries = 65535;

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  append_u16(out, static_cast<std::uint16_t>(value));
  append_u16(out, static_cast<std::uint16_t>(value >> 16));
}

// The bytes a value takes outside its entry: none when it fits in the entry, otherwise its
// size padded to an even length.
std::uint64_t external_size(const ExifEntry& entry) {
  std::uint64_t size = entry.value.size();
  // A value of up to 4 bytes sits in the entry's own field; a 5-byte value takes 6 bytes after the
  // table.
  return size <= 4 ? 0 : size + (size & 1);
}

std::uint64_t directory_size(std::span<const ExifEntry* const> entries) {
  // The count, 12 bytes per entry and the next-directory offset: 3 entries with one 10-byte value
  // take 2 + 36 + 4 + 10 = 52 bytes.
  std::uint64_t size = 2 + 12 * std::uint64_t(entries.size()) + 4;
  for (const ExifEntry* entry : entries) size += external_size(*entry);
  return size;
}

std::vector<const ExifEntry*> entry_list(const std::vector<ExifEntry>& entries) {
  std::vector<const ExifEntry*> list;
  list.reserve(entries.size());
  for (const ExifEntry& entry : entries) list.push_back(&entry);
  return list;
}

// A sub-directory to write and the IFD0 entry that points at it.
struct SubDirectory {
  std::vector<const ExifEntry*> entries;
  ExifEntry pointer;
};

}  // namespace

Result<std::vector<std::uint8_t>> encode_exif(const ExifData& data) {
  std::vector<const ExifEntry*> ifd0;
  // Stored pointer tags are dropped, as their offsets belong to another layout; new ones are added
  // below for non-empty sub-directories.
  for (const ExifEntry& entry : data.ifd0)
    if (entry.tag != exif_tag::kExifPointer && entry.tag != exif_tag::kGpsPointer)
      ifd0.push_back(&entry);

  // Each pointer starts as one LONG of four zero bytes, so it stays inside its entry and IFD0's
  // size is known before the offsets are.
  std::array<SubDirectory, 2> candidates{
      SubDirectory{entry_list(data.exif), {{0, 0, 0, 0}, 1, exif_tag::kExifPointer, ifd_type::kLong}},
      SubDirectory{entry_list(data.gps), {{0, 0, 0, 0}, 1, exif_tag::kGpsPointer, ifd_type::kLong}}};
  std::vector<SubDirectory*> sub_directories;
  for (SubDirectory& sub : candidates) {
    if (sub.entries.empty()) continue;
    sub_directories.push_back(&sub);
    // ifd0 points into candidates, which stays alive through the writing below.
    ifd0.push_back(&sub.pointer);
  }

  // Each sub-directory starts right after the directory before it, values included.
  std::uint64_t next_start = kHeaderSize + directory_size(ifd0);
  for (SubDirectory* sub : sub_directories) {
    // Checked before each sub-directory's offset is stored in its 4-byte field.
    if (next_start > kMaxOffset) return fail(kInvalidExifDirectory);
    for (int shift = 0; shift < 32; shift += 8)
      sub->pointer.value[shift / 8] = static_cast<std::uint8_t>(next_start >> shift);
    next_start += directory_size(sub->entries);
  }

  // "II", 42 and the offset 8 of IFD0, which starts right after these 8 bytes.
  std::vector<std::uint8_t> block{0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
  block.reserve(next_start);
  TRY(write_exif_ifd(block, ifd0));
  for (const SubDirectory* sub : sub_directories) TRY(write_exif_ifd(block, sub->entries));
  require_invariant(block.size() == next_start, "Exif block length differs from its layout");
  return block;
}

Status write_exif_ifd(std::vector<std::uint8_t>& block, std::span<const ExifEntry* const> entries) {
  std::vector<const ExifEntry*> sorted(entries.begin(), entries.end());
  // Sorting doesn't change a directory's size, so the planned offsets still hold.
  std::ranges::stable_sort(sorted, {}, &ExifEntry::tag);
  if (sorted.size() > kMaxEntries) return fail(kInvalidExifDirectory);

  // The first out-of-line value starts after the count, the table and the next-directory offset.
  std::uint64_t value_position = block.size() + 2 + 12 * std::uint64_t(sorted.size()) + 4;
  append_u16(block, static_cast<std::uint16_t>(sorted.size()));
  for (const ExifEntry* entry : sorted) {
    append_u16(block, entry->tag);
    append_u16(block, entry->type);
    append_u32(block, entry->count);
    if (entry->value.size() <= 4) {
      block.insert(block.end(), entry->value.begin(), entry->value.end());
      // Short values are left-justified in the 4-byte field and padded with zeros.
      block.insert(block.end(), 4 - entry->value.size(), 0);
      continue;
    }
    if (value_position > kMaxOffset) return fail(kExifMetadataTooLarge);
    append_u32(block, static_cast<std::uint32_t>(value_position));
    value_position += external_size(*entry);
  }
  // A zero next-directory offset ends the chain after each directory.
  append_u32(block, 0);
  for (const ExifEntry* entry : sorted) {
    if (entry->value.size() <= 4) continue;
    block.insert(block.end(), entry->value.begin(), entry->value.end());
    // The pad byte matches external_size, so each value lands on the offset written for it.
    if (entry->value.size() & 1) block.push_back(0);
  }
  return {};
}

}  // namespace quib
