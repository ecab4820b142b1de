/*
 * ZipStreamParser is an OutputFile that parses a ZIP archive as its bytes arrive, so writer output
 * can be checked without reading it back. write collects each record into pending_ until wanted_
 * bytes are present. on_complete then dispatches on expect_, reads the fields, and calls need to
 * set the next state and length. Member data is skipped by the length taken from its local header.
 * Records accumulate in archive_. Optionally, bytes are copied to a file descriptor at their
 * stream positions. problem() gives the first fault, or an empty string once the end record and
 * any comment have been read.
 */
#include "tests/layer-core/zip/zip_stream_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace quib::test {
namespace {

std::uint64_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint64_t value = 0;
  // Builds the value from the highest-index byte down, so bytes[at] ends up least significant. For
  // example, 0x34 0x12 reads as 0x1234. There is no bounds check, so callers must supply enough
  // bytes.
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint16_t u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(little_endian(bytes, at, 2));
}
std::uint32_t u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(little_endian(bytes, at, 4));
}
std::uint64_t u64(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return little_endian(bytes, at, 8);
}

// Reads the extra field at [at, at + length): the ZIP64 field's values, if any.
Zip64Extra parse_extra(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
  Zip64Extra extra;
  std::size_t end = at + length;
  // Each entry has a 4-byte tag-and-size head. Parsing stops once fewer than 4 bytes remain. Only
  // tag 1 contributes values, and a trailing piece shorter than 8 bytes is ignored.
  while (at + 4 <= end) {
    std::uint16_t tag = u16(bytes, at);
    std::uint16_t size = u16(bytes, at + 2);
    at += 4;
    if (tag == 0x0001) {
      extra.present = true;
      for (std::size_t i = 0; i + 8 <= size; i += 8) extra.values.push_back(u64(bytes, at + i));
    }
    at += size;
  }
  return extra;
}

// The 64-bit value of a 32-bit field: the next value of the ZIP64 extra when the field
// holds 0xFFFFFFFF.
std::uint64_t resolve(std::uint32_t field, const Zip64Extra& extra, std::size_t& next_value) {
  // ZIP64 values are consumed in order, so the caller must resolve fields in the order the extra
  // lists them. A marker with no value left yields all ones.
  if (field != 0xFFFF'FFFF) return field;
  if (next_value >= extra.values.size()) return ~std::uint64_t{0};
  return extra.values[next_value++];
}

// The fields both member headers hold, read from the method at `method_at` on, with
// the name and the extra field after the fixed part of `fixed_size` bytes.
void read_member_fields(MemberHeader& record, const std::vector<std::uint8_t>& bytes,
                        std::size_t method_at, std::size_t fixed_size) {
  // Offsets are relative to the method field, which is at 8 in the local header and 10 in the
  // central header. The CRC comes 6 bytes after it, past time and date, and the name and extra
  // lengths sit at +18 and +20.
  record.method = u16(bytes, method_at);
  record.crc32 = u32(bytes, method_at + 6);
  record.compressed32 = u32(bytes, method_at + 10);
  record.uncompressed32 = u32(bytes, method_at + 14);
  std::size_t name_length = u16(bytes, method_at + 18);
  auto name = bytes.begin() + static_cast<std::ptrdiff_t>(fixed_size);
  record.name.assign(name, name + static_cast<std::ptrdiff_t>(name_length));
  record.extra = parse_extra(bytes, fixed_size + name_length, u16(bytes, method_at + 20));
}

}  // namespace

Result<std::size_t> ZipStreamParser::write(std::span<const std::uint8_t> bytes) {
  // The whole span is always reported as accepted, even when bytes after the end are dropped.
  // Faults are recorded in problem_ instead, so the writer being tested never sees a failure from
  // here.
  std::size_t written = bytes.size();
  while (!bytes.empty()) {
    if (expect_ == Expect::Done) {
      // Only the first problem is kept; an earlier unknown signature is not overwritten.
      if (problem_.empty()) problem_ = "bytes after the end record";
      break;
    }
    if (expect_ == Expect::Data) {
      std::size_t count =
          static_cast<std::size_t>(std::min<std::uint64_t>(data_left_, bytes.size()));
      // Data of members longer than mirror_data_limit_ is skipped in the mirror, leaving those
      // file positions unwritten.
      if (archive_.locals.back().data_length <= mirror_data_limit_) mirror(bytes.first(count));
      data_left_ -= count;
      position_ += count;
      bytes = bytes.subspan(count);
      if (data_left_ == 0) need(Expect::Signature, 4);
      continue;
    }
    // Only the bytes that complete the current record are taken; any rest goes to the next state
    // on the next pass of the loop.
    std::size_t count = std::min(wanted_ - pending_.size(), bytes.size());
    mirror(bytes.first(count));
    pending_.insert(pending_.end(), bytes.begin(),
                    bytes.begin() + static_cast<std::ptrdiff_t>(count));
    position_ += count;
    bytes = bytes.subspan(count);
    if (pending_.size() == wanted_) on_complete();
  }
  archive_.total_bytes = position_;
  return written;
}

void ZipStreamParser::mirror(std::span<const std::uint8_t> bytes) const {
  if (mirror_ < 0 || bytes.empty()) return;
  // Writes at position_, so callers must mirror before advancing position_, as write does.
  ssize_t done = pwrite(mirror_, bytes.data(), bytes.size(), static_cast<off_t>(position_));
  (void)done;
}

void ZipStreamParser::need(Expect next, std::size_t bytes) {
  expect_ = next;
  wanted_ = bytes;
  // Only a new signature clears pending_ and marks record_start_. The other states extend
  // pending_, so header offsets stay relative to the record's start.
  if (next == Expect::Signature) {
    pending_.clear();
    record_start_ = position_;
  }
}

void ZipStreamParser::on_complete() {
  switch (expect_) {
    case Expect::Signature:
      return on_signature();
    case Expect::LocalFixed:
      return on_local_fixed();
    case Expect::LocalVariable:
      return on_local_variable();
    case Expect::CentralFixed:
      return on_central_fixed();
    case Expect::CentralVariable:
      return on_central_variable();
    case Expect::Zip64End: {
      // Read as a fixed 56 bytes. From byte 4 on, the fields are record size, made-by, version,
      // entry counts, directory size and offset. Any extensible data the size field might announce
      // is not read.
      archive_.zip64_end = Zip64EndRecord{record_start_,     u64(pending_, 4),  u16(pending_, 12),
                                          u16(pending_, 14), u64(pending_, 24), u64(pending_, 32),
                                          u64(pending_, 40), u64(pending_, 48)};
      return need(Expect::Signature, 4);
    }
    case Expect::Locator: {
      // Zip64 end record offset at byte 8 and total disk count at byte 16.
      archive_.locator = Zip64Locator{record_start_, u64(pending_, 8), u32(pending_, 16)};
      return need(Expect::Signature, 4);
    }
    case Expect::End: {
      archive_.end = EndRecord{record_start_, u16(pending_, 8), u16(pending_, 10),
                               u32(pending_, 12), u32(pending_, 16)};
      std::uint16_t comment = u16(pending_, 20);
      // A non-zero comment length raises wanted_ past the 22 bytes already held, so the comment is
      // appended to the same pending_.
      return comment == 0 ? need(Expect::Done, 0)
                          : need(Expect::EndComment, 22 + std::size_t{comment});
    }
    case Expect::EndComment:
      return need(Expect::Done, 0);
    // write never completes a record in these states; the cases only cover the enum.
    case Expect::Data:
    case Expect::Done:
      return;
  }
}

void ZipStreamParser::on_signature() {
  switch (u32(pending_, 0)) {
    case 0x04034B50:
      return need(Expect::LocalFixed, 30);
    case 0x02014B50:
      return need(Expect::CentralFixed, 46);
    case 0x06064B50:
      return need(Expect::Zip64End, 56);
    case 0x07064B50:
      return need(Expect::Locator, 20);
    case 0x06054B50:
      return need(Expect::End, 22);
    default:
      // The state becomes Done, so the remaining bytes are dropped, but this message is kept over
      // the one about bytes after the end.
      problem_ = "unknown signature at " + std::to_string(record_start_);
      return need(Expect::Done, 0);
  }
}

void ZipStreamParser::on_local_fixed() {
  // Name length at 26 and extra length at 28.
  need(Expect::LocalVariable, 30 + std::size_t{u16(pending_, 26)} + u16(pending_, 28));
  // With no name or extra, the 30 bytes held already complete the record. It is parsed now;
  // otherwise a header ending one write call would wait for bytes that may never come.
  if (wanted_ == 30) on_local_variable();
}

void ZipStreamParser::on_local_variable() {
  LocalRecord local;
  local.position = record_start_;
  local.version = u16(pending_, 4);
  read_member_fields(local, pending_, 8, 30);
  std::size_t next_value = 0;
  // The uncompressed size is resolved first, only to move past its ZIP64 value. The next value is
  // the compressed size, which is what sets the data length.
  resolve(local.uncompressed32, local.extra, next_value);
  local.data_length = resolve(local.compressed32, local.extra, next_value);
  data_left_ = local.data_length;
  archive_.locals.push_back(std::move(local));
  if (data_left_ == 0) return need(Expect::Signature, 4);
  // wanted_ and pending_ are left as they are; the next signature resets them once the data has
  // passed.
  expect_ = Expect::Data;
}

void ZipStreamParser::on_central_fixed() {
  need(Expect::CentralVariable,
       46 + std::size_t{u16(pending_, 28)} + u16(pending_, 30) + u16(pending_, 32));
  if (wanted_ == 46) on_central_variable();
}

void ZipStreamParser::on_central_variable() {
  CentralRecord central;
  central.position = record_start_;
  central.made_by = u16(pending_, 4);
  central.version = u16(pending_, 6);
  central.offset32 = u32(pending_, 42);
  read_member_fields(central, pending_, 10, 46);
  std::size_t next_value = 0;
  // Resolved in the same order as the ZIP64 extra lists its fields: uncompressed, compressed,
  // offset.
  central.uncompressed = resolve(central.uncompressed32, central.extra, next_value);
  central.compressed = resolve(central.compressed32, central.extra, next_value);
  central.offset = resolve(central.offset32, central.extra, next_value);
  archive_.centrals.push_back(std::move(central));
  need(Expect::Signature, 4);
}

std::string ZipStreamParser::problem() const {
  if (!problem_.empty()) return problem_;
  if (expect_ != Expect::Done) return "the stream ended inside a record or before the end record";
  return {};
}

ParsedArchive parse_archive(const std::vector<std::uint8_t>& bytes) {
  ZipStreamParser parser;
  // Non-fatal checks, so the partly parsed archive is still returned.
  EXPECT_TRUE(parser.write(bytes).has_value());
  EXPECT_EQ(parser.problem(), "");
  return parser.archive();
}

}  // namespace quib::test
