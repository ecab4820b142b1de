#include "layer-photo/photo/exr/exr_prescan.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file.h"
#include "tests/support/byte_builders.h"

namespace quib::exr_prescan_test {
namespace {

using test::Bytes;
using test::concat;
using test::le32;

void append(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

// Magic, version and the attributes given as (name, type, value).
using ValuedAttribute = std::tuple<std::string, std::string, Bytes>;

Bytes header_of(std::uint32_t version, const std::vector<ValuedAttribute>& attributes) {
  Bytes bytes = concat({{0x76, 0x2F, 0x31, 0x01}, le32(version)});
  for (const auto& [name, type, value] : attributes) {
    append(bytes, name + std::string(1, '\0') + type + std::string(1, '\0'));
    Bytes size_field = le32(static_cast<std::uint32_t>(value.size()));
    bytes.insert(bytes.end(), size_field.begin(), size_field.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  bytes.push_back(0);
  return bytes;
}

// The attributes given as (name, type, value size); values are zeros.
using Attribute = std::tuple<std::string, std::string, std::uint32_t>;

Bytes header(std::uint32_t version, const std::vector<Attribute>& attributes) {
  std::vector<ValuedAttribute> valued;
  for (const auto& [name, type, size] : attributes) valued.emplace_back(name, type, Bytes(size));
  return header_of(version, valued);
}

Status prescan(const Bytes& bytes, std::uint64_t codec_budget = 1 << 30) {
  BufferedReader input(std::make_unique<MemoryFile>(bytes));
  return prescan_exr(input, codec_budget);
}

TEST(PrescanExr, AcceptsVersion2WithLongNamesOnly) {
  struct Case {
    std::uint32_t version;
    bool accepted;
  };
  for (Case c : {Case{2, true}, Case{0x402, true}, Case{0x202, false}, Case{0x802, false}, Case{0x1002, false},
                 Case{1, false}, Case{3, false}}) {
    SCOPED_TRACE(c.version);
    Status scanned = prescan(header(c.version, {{"compression", "compression", 1}}));
    EXPECT_EQ(scanned.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(scanned.error(), "OpenEXR requires a flat, single-part scanline image");
    }
  }
  Bytes wrong_magic = header(2, {});
  wrong_magic[3] = 0x02;
  EXPECT_EQ(prescan(wrong_magic).error(), "OpenEXR requires a flat, single-part scanline image");
  EXPECT_EQ(prescan(Bytes{0x76, 0x2F, 0x31, 0x01, 2}).error(), "failed to fill whole buffer");
}

TEST(PrescanExr, TakesNamesOfUpTo255Bytes) {
  EXPECT_TRUE(prescan(header(0x402, {{std::string(255, 'n'), "float", 4}})).has_value());
  EXPECT_TRUE(prescan(header(0x402, {{"n", std::string(255, 't'), 4}})).has_value());
  EXPECT_EQ(prescan(header(0x402, {{std::string(256, 'n'), "float", 4}})).error(),
            "OpenEXR attribute name is too long");
  EXPECT_EQ(prescan(header(0x402, {{"n", std::string(256, 't'), 4}})).error(), "OpenEXR attribute name is too long");
}

// 8 for the start, each name with its NUL, 4 + the value size per attribute, and the
// final NUL must stay within min(codec_budget, 1 MiB).
TEST(PrescanExr, BoundsTheHeaderByTheCodecBudgetAndOneMebibyte) {
  auto counted = [](std::uint32_t value_size) { return 8 + (4 + 5) + 4 + value_size + 1; };  // "pad\0" "blob\0"
  EXPECT_TRUE(prescan(header(2, {{"pad", "blob", 1000}}), counted(1000)).has_value());
  EXPECT_EQ(prescan(header(2, {{"pad", "blob", 1000}}), counted(1000) - 1).error(),
            "OpenEXR header exceeds the memory budget");
  std::uint32_t fills_a_mebibyte = 1048576 - counted(0);
  EXPECT_TRUE(prescan(header(2, {{"pad", "blob", fills_a_mebibyte}})).has_value());
  EXPECT_EQ(prescan(header(2, {{"pad", "blob", fills_a_mebibyte + 1}})).error(),
            "OpenEXR header exceeds the memory budget");
  // A value size past the file's end counts in full, before anything is read.
  Bytes claims_4_gib = header(2, {{"pad", "blob", 0}});
  claims_4_gib[8 + 9 + 3] = 0xFF;
  EXPECT_EQ(prescan(claims_4_gib).error(), "OpenEXR header exceeds the memory budget");
}

TEST(PrescanExr, FailsAtTheFileEndInsideANameButNotInsideAValue) {
  Bytes cut_name = header(2, {{"compression", "compression", 1}});
  cut_name.resize(8 + 5);
  EXPECT_EQ(prescan(cut_name).error(), "failed to fill whole buffer");
  Bytes cut_value = header(2, {{"pad", "blob", 100}});
  cut_value.resize(cut_value.size() - 50);
  EXPECT_EQ(prescan(cut_value).error(), "failed to fill whole buffer");  // the next name is missing
}

// `count` attributes of one-byte strings.
std::vector<Attribute> strings(std::size_t count) {
  std::vector<Attribute> attributes;
  for (std::size_t i = 0; i < count; ++i) attributes.emplace_back("a" + std::to_string(i), "string", 1);
  return attributes;
}

// The OpenEXR library's work grows with the square of the attribute count; the count is
// bounded once the header has been read to its end, so that every other refusal stays.
TEST(PrescanExr, RefusesMoreThan4096AttributesAtTheHeadersEnd) {
  EXPECT_TRUE(prescan(header(2, strings(4096))).has_value());
  EXPECT_EQ(prescan(header(2, strings(4097))).error(), "OpenEXR header exceeds the memory budget");
  std::vector<Attribute> long_name_last = strings(5000);
  long_name_last.emplace_back(std::string(256, 'n'), "string", 1);
  EXPECT_EQ(prescan(header(0x402, long_name_last)).error(), "OpenEXR attribute name is too long");
  Bytes cut = header(2, strings(5000));
  cut.pop_back();
  EXPECT_EQ(prescan(cut).error(), "failed to fill whole buffer");
}

// A channel list value of `count` entries (name, FLOAT, sampling 1 × 1), with `after`
// appended behind the empty name that ends it.
Bytes channel_list(std::size_t count, const Bytes& after = {}) {
  const Bytes fields = concat({le32(2), Bytes(4), le32(1), le32(1)});
  Bytes list;
  for (std::size_t i = 0; i < count; ++i) {
    append(list, "c" + std::to_string(i) + std::string(1, '\0'));
    list.insert(list.end(), fields.begin(), fields.end());
  }
  list.push_back(0);
  list.insert(list.end(), after.begin(), after.end());
  return list;
}

// The library's work grows with the square of the channels it sorts; every attribute of
// the channel list type counts, each up to the empty name that ends it.
TEST(PrescanExr, RefusesChannelListsOfMoreThan4096EntriesTogether) {
  struct Case {
    const char* name;
    std::vector<ValuedAttribute> attributes;
    bool accepted;
  };
  const Case cases[] = {
      {"4096 channels", {{"channels", "chlist", channel_list(4096)}}, true},
      {"4097 channels", {{"channels", "chlist", channel_list(4097)}}, false},
      {"2048 and 2049 in two lists",
       {{"channels", "chlist", channel_list(2048)}, {"more", "chlist", channel_list(2049)}},
       false},
      {"5000 in a value of another type",
       {{"channels", "chlist", channel_list(3)}, {"s", "opaque", channel_list(5000)}},
       true},
      {"5000 behind the list's end", {{"channels", "chlist", channel_list(3, channel_list(5000))}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status scanned = prescan(header_of(2, c.attributes));
    EXPECT_EQ(scanned.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(scanned.error(), "OpenEXR header exceeds the memory budget");
    }
  }
}

}  // namespace
}  // namespace quib::exr_prescan_test
