/*
 * Encodes the ZIP records the container writer emits through a small little-endian appender: local
 * and central headers, the end record and, when needed, the ZIP64 end record and locator. A size
 * or offset above the threshold goes into its 32-bit field as 0xFFFFFFFF and is repeated in a
 * ZIP64 extra field. Names are limited to letters, digits and "-._/", with no empty, "." or ".."
 * segment. check_package_offset is the overflow-checked addition shared by all offset arithmetic.
 */
#include "layer-core/zip/zip_records.h"

#include <algorithm>
#include <initializer_list>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint16_t kVersionPlain = 20;
// The version written as needed, and as made by, once any ZIP64 field is present.
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// The ZIP64 end record's size field counts only the bytes after it: 2+2+4+4+8+8+8+8 = 44.
constexpr std::uint64_t kZip64EndRest = 44;

// Little-endian integers appended to a byte buffer.
class LittleEndian {
 public:
  explicit LittleEndian(std::vector<std::uint8_t>& out) : out_(out) {}

  LittleEndian& u16(std::uint64_t value) { return put(value, 2); }
  LittleEndian& u32(std::uint64_t value) { return put(value, 4); }
  LittleEndian& u64(std::uint64_t value) { return put(value, 8); }
  LittleEndian& bytes(std::string_view text) {
    out_.insert(out_.end(), text.begin(), text.end());
    return *this;
  }
  LittleEndian& bytes(const std::vector<std::uint8_t>& more) {
    out_.insert(out_.end(), more.begin(), more.end());
    return *this;
  }

 private:
  LittleEndian& put(std::uint64_t value, int width) {
    // Writes the low byte first and drops bits beyond the width; e.g. u16(0x1234) appends 0x34
    // then 0x12.
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }

  std::vector<std::uint8_t>& out_;
};

// A 32-bit size or offset field: the value, or 0xFFFFFFFF when it does not fit.
std::uint64_t capped32(std::uint64_t value) { return std::min<std::uint64_t>(value, 0xFFFF'FFFF); }

// The ZIP64 extended information field holding the candidates above the threshold, in
// order; empty when none is.
std::vector<std::uint8_t> zip64_extra(std::initializer_list<std::uint64_t> candidates) {
  auto above = [](std::uint64_t value) { return value > kZip64Threshold; };
  // The field's data length is 8 bytes per value above the threshold. E.g. two large sizes give
  // tag 1, length 16, then the two 64-bit values.
  std::size_t count = static_cast<std::size_t>(std::ranges::count_if(candidates, above));
  std::vector<std::uint8_t> extra;
  if (count == 0) return extra;
  LittleEndian out(extra);
  out.u16(kZip64ExtraTag).u16(8 * count);
  for (std::uint64_t value : candidates)
    if (above(value)) out.u64(value);
  return extra;
}

// The fields both member headers hold, from the method to the extra field's length.
struct MemberFields {
  std::uint16_t method;
  std::uint32_t crc32;
  std::uint64_t compressed_size;
  std::uint64_t uncompressed_size;
  std::size_t name_length;
};

// Writes the fields in the order shared by both headers, from method through extra length. Time
// and date are always zero.
void put_member_fields(LittleEndian& out, const MemberFields& fields, std::size_t extra_length) {
  out.u16(fields.method)
      .u16(0)  // time
      .u16(0)  // date
      .u32(fields.crc32)
      .u32(capped32(fields.compressed_size))
      .u32(capped32(fields.uncompressed_size))
      .u16(fields.name_length)
      .u16(extra_length);
}

bool is_name_byte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '/' || byte == '_';
}

}  // namespace

bool validate_zip_name(std::string_view name) {
  // Names are 1 to 255 bytes long.
  if (name.empty() || name.size() > 255) return false;
  if (!std::ranges::all_of(name, is_name_byte)) return false;
  std::size_t part_start = 0;
  for (;;) {
    std::size_t slash = name.find('/', part_start);
    // When find gives npos, substr clamps the length to the rest of the name. A leading, trailing
    // or doubled slash yields an empty part, so "a//b" fails on its second part.
    std::string_view part = name.substr(part_start, slash - part_start);
    if (part.empty() || part == "." || part == "..") return false;
    // The last part has been checked once no slash follows; e.g. "a/b" returns true at "b".
    if (slash == std::string_view::npos) return true;
    part_start = slash + 1;
  }
}

ZipHeaders build_zip_headers(std::string_view name, std::uint64_t uncompressed_size, bool deflated,
                             std::uint64_t compressed_size, std::uint32_t crc32,
                             std::uint64_t local_header_offset) {
  // ZIP64 fields are used when any of the two sizes or the offset exceeds the threshold.
  bool zip64 =
      std::max({uncompressed_size, compressed_size, local_header_offset}) > kZip64Threshold;
  std::uint16_t version = zip64 ? kVersionZip64 : kVersionPlain;
  std::uint16_t method = deflated ? kMethodDeflated : kMethodStored;
  // The local extra holds only the sizes, the central one also the offset; each holds just the
  // values above the threshold.
  std::vector<std::uint8_t> local_extra = zip64_extra({uncompressed_size, compressed_size});
  std::vector<std::uint8_t> central_extra =
      zip64_extra({uncompressed_size, compressed_size, local_header_offset});

  MemberFields fields{method, crc32, compressed_size, uncompressed_size, name.size()};
  ZipHeaders headers;
  LittleEndian local(headers.local);
  local.u32(kLocalHeaderSignature).u16(version).u16(0);  // flags
  put_member_fields(local, fields, local_extra.size());
  local.bytes(name).bytes(local_extra);
  LittleEndian central(headers.central);
  central.u32(kCentralHeaderSignature).u16(version).u16(version).u16(0);  // made by, needed, flags
  put_member_fields(central, fields, central_extra.size());
  central
      .u16(0)  // comment length
      .u16(0)  // disk number start
      .u16(0)  // internal attributes
      .u32(0)  // external attributes
      .u32(capped32(local_header_offset))
      .bytes(name)
      .bytes(central_extra);
  return headers;
}

Result<std::vector<std::uint8_t>> write_zip_end_records(std::uint64_t entry_count,
                                                        std::uint64_t directory_size,
                                                        std::uint64_t directory_offset,
                                                        bool force_zip64) {
  std::vector<std::uint8_t> records;
  LittleEndian out(records);
  // ZIP64 end records are written when forced, or when the count, size or offset does not fit the
  // classic record.
  if (force_zip64 || entry_count > kZip64EntryThreshold || directory_size > kZip64Threshold ||
      directory_offset > kZip64Threshold) {
    // The ZIP64 end record begins right after the central directory, so its offset is
    // directory_offset plus directory_size, checked for overflow.
    std::uint64_t zip64_end_offset = TRY(check_package_offset(directory_offset, directory_size));
    out.u32(kZip64EndSignature)
        .u64(kZip64EndRest)
        .u16(kVersionZip64)
        .u16(kVersionZip64)
        .u32(0)  // this disk
        .u32(0)  // disk of the central directory
        .u64(entry_count)
        .u64(entry_count)
        .u64(directory_size)
        .u64(directory_offset);
    out.u32(kZip64LocatorSignature)
        .u32(0)  // disk of the ZIP64 end record
        .u64(zip64_end_offset)
        .u32(1);  // total disks
  }
  // Counts above 0xFFFF are written as 0xFFFF in the classic record; the ZIP64 record, emitted in
  // that case, holds the real count.
  std::uint64_t entries16 = std::min<std::uint64_t>(entry_count, 0xFFFF);
  out.u32(kEndSignature)
      .u16(0)  // this disk
      .u16(0)  // disk of the central directory
      .u16(entries16)
      .u16(entries16)
      .u32(capped32(directory_size))
      .u32(capped32(directory_offset))
      .u16(0);  // comment length
  return records;
}

Result<std::uint64_t> check_package_offset(std::uint64_t offset, std::uint64_t length) {
  // checked_add gives no value on overflow, which becomes the failure below.
  if (std::optional<std::uint64_t> sum = checked_add(offset, length)) return *sum;
  return fail("Package offset overflow");
}

}  // namespace quib
