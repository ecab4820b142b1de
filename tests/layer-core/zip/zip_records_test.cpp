/*
 * Checks the ZIP record builders byte by byte against fields written out by hand. The Bytes
 * builder appends little-endian integers and text, and extra_field, capped, end_record and
 * zip64_end_records use it to rebuild the expected records. The tests cover the rules for accepted
 * member names, local and central headers around the 32-bit limits, the thresholds at which ZIP64
 * end records appear, and the refusal of offsets that overflow.
 */
#include "layer-core/zip/zip_records.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

namespace quib::zip_records_test {
namespace {

// Little-endian fields written out by hand.
class Bytes {
 public:
  Bytes& u16(std::uint64_t v) { return put(v, 2); }
  Bytes& u32(std::uint64_t v) { return put(v, 4); }
  Bytes& u64(std::uint64_t v) { return put(v, 8); }
  Bytes& text(std::string_view t) {
    bytes.insert(bytes.end(), t.begin(), t.end());
    return *this;
  }
  std::vector<std::uint8_t> bytes;

 private:
  // Appends the n low bytes of v, lowest first; higher bits are dropped.
  Bytes& put(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
};

TEST(ZipName, Rule) {
  std::string longest(255, 'a');
  std::string too_long(256, 'a');
  for (std::string_view name : std::initializer_list<std::string_view>{
           "mimetype", "manifest.json", "data/tiles-1.bin", "A-Z_0.9/x", "a.b/.c/d..e", "...",
           std::string_view(longest)}) {
    // Letters, digits, '-', '_', '.' and single '/' between segments are accepted. A segment may
    // contain dots as long as it is not exactly "." or "..".
    EXPECT_TRUE(validate_zip_name(name)) << name;
  }
  for (std::string_view name : std::initializer_list<std::string_view>{
           "", "a//b", "/a", "a/", "./a", "a/./b", "a/..", "..", ".", "a b", "a\\b", "a:b",
           "caf\xC3\xA9", "a\x7F", std::string_view(too_long)}) {
    // Refused: empty names, empty segments, leading or trailing '/', "." or ".." segments, spaces,
    // '\', ':', non-ASCII or control bytes, and names over 255 bytes.
    EXPECT_FALSE(validate_zip_name(name)) << name;
  }
  // An explicit length is needed to keep the NUL inside the view.
  EXPECT_FALSE(validate_zip_name(std::string_view("a\0b", 3)));
}

struct HeaderCase {
  const char* label;
  std::uint64_t uncompressed;
  bool deflated;
  std::uint64_t compressed;
  std::uint64_t offset;
  std::uint16_t version;
  std::vector<std::uint64_t> local_extra;
  std::vector<std::uint64_t> central_extra;
};

// A ZIP64 extended information field: tag 1, a data size of 8 per value, then the values. An empty
// list means no extra field at all.
std::vector<std::uint8_t> extra_field(const std::vector<std::uint64_t>& values) {
  Bytes extra;
  if (values.empty()) return {};
  extra.u16(1).u16(8 * values.size());
  for (std::uint64_t v : values) extra.u64(v);
  return extra.bytes;
}

// The 32-bit field value: anything at or above 0xFFFFFFFF is stored as 0xFFFFFFFF, the marker that
// sends readers to the ZIP64 extra.
std::uint64_t capped(std::uint64_t v) { return std::min<std::uint64_t>(v, 0xFFFFFFFF); }

TEST(ZipHeaders, FieldsExtrasAndVersions) {
  constexpr std::uint64_t kFull = 0xFFFFFFFF;
  constexpr std::uint64_t kBelow = 0xFFFFFFFE;
  // Version 20 is expected until some value needs ZIP64, then 45. A value of exactly 0xFFFFFFFF
  // needs ZIP64 too, since it equals the marker. The local extra lists both sizes when either
  // overflows. The central extra lists only the overflowing fields, in the order uncompressed,
  // compressed, offset.
  const HeaderCase cases[] = {
      {"small stored", 3, false, 3, 0x10, 20, {}, {}},
      {"small deflated", 100, true, 40, 7, 20, {}, {}},
      {"sizes just below", kBelow, false, kBelow, kBelow, 20, {}, {}},
      {"size at 0xFFFFFFFF", kFull, false, kFull, 5, 45, {kFull, kFull}, {kFull, kFull}},
      {"offset at 0xFFFFFFFF", 10, false, 10, kFull, 45, {}, {kFull}},
      {"large uncompressed only", 0x1'0000'0000, true, 50, 9, 45, {0x1'0000'0000}, {0x1'0000'0000}},
      {"all large",
       0x2'0000'0001,
       false,
       0x2'0000'0001,
       0x3'0000'0000,
       45,
       {0x2'0000'0001, 0x2'0000'0001},
       {0x2'0000'0001, 0x2'0000'0001, 0x3'0000'0000}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    ZipHeaders headers =
        build_zip_headers("ab/c", c.uncompressed, c.deflated, c.compressed, 0x11223344, c.offset);
    std::vector<std::uint8_t> local_extra = extra_field(c.local_extra);
    std::vector<std::uint8_t> central_extra = extra_field(c.central_extra);
    std::uint16_t method = c.deflated ? 8 : 0;
    // Signature, version(s), flags, method, time, date, CRC-32, sizes, name and extra
    // lengths; the central header adds comment length, disk, attributes and the offset.
    Bytes local;
    local.u32(0x04034B50).u16(c.version).u16(0).u16(method).u16(0).u16(0).u32(0x11223344);
    local.u32(capped(c.compressed)).u32(capped(c.uncompressed)).u16(4).u16(local_extra.size());
    local.text("ab/c");
    local.bytes.insert(local.bytes.end(), local_extra.begin(), local_extra.end());
    Bytes central;
    central.u32(0x02014B50).u16(c.version).u16(c.version).u16(0).u16(method).u16(0).u16(0);
    central.u32(0x11223344).u32(capped(c.compressed)).u32(capped(c.uncompressed));
    // Comment length, starting disk and internal attributes are 16-bit zeros, the external
    // attributes a 32-bit zero, and then the capped offset.
    central.u16(4).u16(central_extra.size()).u16(0).u16(0).u16(0).u32(0).u32(capped(c.offset));
    central.text("ab/c");
    central.bytes.insert(central.bytes.end(), central_extra.begin(), central_extra.end());
    EXPECT_EQ(headers.local, local.bytes) << c.label;
    EXPECT_EQ(headers.central, central.bytes) << c.label;
  }
}

TEST(ZipHeaders, FirstLocalHeaderOfAPackage) {
  ZipHeaders headers = build_zip_headers("mimetype", 26, false, 26, 0xDEADBEEF, 0);
  // A stored member at offset 0: the CRC is written low byte first, both sizes are 26, the name
  // length is 8, and the extra length is 0.
  const std::uint8_t expected[] = {0x50, 0x4B, 0x03, 0x04, 20,  0,   0,   0,   0,   0,  0, 0, 0, 0,
                                   0xEF, 0xBE, 0xAD, 0xDE, 26,  0,   0,   0,   26,  0,  0, 0, 8, 0,
                                   0,    0,    'm',  'i',  'm', 'e', 't', 'y', 'p', 'e'};
  EXPECT_EQ(headers.local, std::vector<std::uint8_t>(std::begin(expected), std::end(expected)));
}

std::vector<std::uint8_t> end_record(std::uint64_t n, std::uint64_t size, std::uint64_t offset) {
  Bytes end;
  std::uint64_t n16 = std::min<std::uint64_t>(n, 0xFFFF);
  // Both entry counts (this disk and total) are capped at 0xFFFF, then the capped directory size
  // and offset, and a zero comment length.
  end.u32(0x06054B50).u16(0).u16(0).u16(n16).u16(n16).u32(capped(size)).u32(capped(offset)).u16(0);
  return end.bytes;
}

std::vector<std::uint8_t> zip64_end_records(std::uint64_t n, std::uint64_t size,
                                            std::uint64_t offset) {
  Bytes records;
  // The 44 is the ZIP64 end record's length after its first 12 bytes (56 − 12). The locator points
  // just past the directory (offset + size) and records one disk. The classic end record follows.
  records.u32(0x06064B50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(n).u64(n).u64(size).u64(offset);
  records.u32(0x07064B50).u32(0).u64(offset + size).u32(1);
  std::vector<std::uint8_t> end = end_record(n, size, offset);
  records.bytes.insert(records.bytes.end(), end.begin(), end.end());
  return records.bytes;
}

TEST(ZipEndRecords, Zip64RecordsAppearExactlyPastTheirThresholds) {
  struct Case {
    std::uint64_t n, size, offset;
    bool force, zip64;
  };
  // ZIP64 records are written when the count reaches 65535, the size or offset reaches 0xFFFFFFFF,
  // or force is set. Each threshold is tested one below and at the limit.
  const Case cases[] = {
      {3, 200, 1000, false, false},       {65534, 100, 200, false, false},
      {65535, 100, 200, false, true},     {70000, 100, 200, false, true},
      {3, 200, 1000, true, true},         {3, 0xFFFFFFFE, 1000, false, false},
      {3, 0xFFFFFFFF, 1000, false, true}, {3, 200, 0xFFFFFFFE, false, false},
      {3, 200, 0xFFFFFFFF, false, true},  {0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> expected =
        c.zip64 ? zip64_end_records(c.n, c.size, c.offset) : end_record(c.n, c.size, c.offset);
    EXPECT_EQ(write_zip_end_records(c.n, c.size, c.offset, c.force).value(), expected)
        << c.n << " " << c.size << " " << c.offset << " " << c.force;
  }
  EXPECT_EQ(write_zip_end_records(65534, 100, 200, false)->size(), 22u);
  // 56 + 20 + 22 = 98 bytes when the ZIP64 end record and locator precede the 22-byte record.
  EXPECT_EQ(write_zip_end_records(65535, 100, 200, false)->size(), 98u);
}

TEST(ZipEndRecords, LocatorOffsetMustFit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // The locator needs offset + size. With kMax − 10 + 20 that sum overflows, while adding 10
  // reaches exactly kMax and is still accepted.
  EXPECT_EQ(write_zip_end_records(1, 20, kMax - 10, false).error(), "Package offset overflow");
  EXPECT_TRUE(write_zip_end_records(1, 10, kMax - 10, false).has_value());
}

TEST(ZipOffsets, SumsThatDoNotFitAreRefused) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // A sum of exactly the maximum fits; one more is refused.
  EXPECT_EQ(check_package_offset(kMax - 1, 1).value(), kMax);
  EXPECT_EQ(check_package_offset(kMax, 1).error(), "Package offset overflow");
  EXPECT_EQ(check_package_offset(5, 7).value(), 12u);
}

}  // namespace
}  // namespace quib::zip_records_test
