/*
 * Tests the Annex B splitter and NAL header parsing: which units survive, their payload bytes,
 * where emulation prevention bytes were removed, and whether a payload borrows from the stream or
 * owns a copy. Further tests cover header fields, moving an owning unit, and the mapping of all 64
 * type codes.
 */
#include "hevc_decoder/bitstream/nal_unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::nal_unit_test {
namespace {

using test::bytes_of;

struct ExpectedUnit {
  std::uint8_t nal_unit_type;
  std::vector<std::uint8_t> payload;
  // Offsets of the removed 0x03 bytes, counted in the escaped payload. For example, 0,0,3,0,0,3
  // gives 2 and 5, while the unescaped result is four zeros.
  std::vector<std::uint32_t> emulation_prevention_positions = {};
};

struct SplitCase {
  std::string name;
  std::vector<std::uint8_t> stream;
  std::vector<ExpectedUnit> units;
};


// Header 0x40 0x01 reads as type 32 (0x40 >> 1), with a temporal id plus one of 1. In the dropping
// case, a one-byte unit is too short, 0xC0 sets the forbidden bit, and 0x40 0x00 has a temporal id
// plus one of 0, so only the type-33 unit stays.
std::vector<SplitCase> split_cases() {
  // Zeros before a start code are trimmed from the preceding unit, but the last unit keeps its
  // trailing zeros. The bytes 0, 0, 2 are no start code, and a start code with nothing after it
  // gives no unit.
  return {
      {"OneVpsUnit", bytes_of({0, 0, 1, 0x40, 0x01, 0x0C}), {{32, bytes_of({0x0C})}}},
      {"BytesBeforeTheFirstStartCodeAreIgnored", bytes_of({0xAA, 0xBB, 0, 0, 1, 0x40, 0x01, 0x0C}),
       {{32, bytes_of({0x0C})}}},
      {"ZerosBeforeAStartCodeAreTrimmedButTheLastUnitKeepsItsOwn",
       bytes_of({0, 0, 1, 0x40, 0x01, 0xAA, 0, 0, 0, 0, 1, 0x42, 0x01, 0xBB, 0, 0}),
       {{32, bytes_of({0xAA})}, {33, bytes_of({0xBB, 0, 0})}}},
      {"ThreeAndFourByteStartCodes", bytes_of({0, 0, 0, 1, 0x26, 0x01, 0x11, 0, 0, 1, 0x28, 0x01, 0x22}),
       {{19, bytes_of({0x11})}, {20, bytes_of({0x22})}}},
      {"ShortForbiddenAndTemporalIdZeroUnitsAreDropped",
       bytes_of({0, 0, 1, 0x40, 0, 0, 1, 0xC0, 0x01, 0xAA, 0, 0, 1, 0x40, 0x00, 0xAA, 0, 0, 1, 0x42, 0x01, 0xBB}),
       {{33, bytes_of({0xBB})}}},
      {"EmptyUnitsAreDropped", bytes_of({0, 0, 1, 0, 0, 1, 0x42, 0x01}), {{33, {}}}},
      {"TooShortInput", bytes_of({0, 1}), {}},
      {"NoStartCode", bytes_of({1, 2, 3, 4, 5, 0, 0, 2}), {}},
      {"StartCodeAtTheVeryEnd", bytes_of({0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1}), {{32, bytes_of({0x0C})}}},
      {"EmulationPreventionByteBeforeOne", bytes_of({0, 0, 1, 0x02, 0x01, 0, 0, 3, 1}),
       {{1, bytes_of({0, 0, 1}), {2}}}},
      {"TwoEmulationPreventionBytes", bytes_of({0, 0, 1, 0x02, 0x01, 0, 0, 3, 0, 0, 3}),
       {{1, bytes_of({0, 0, 0, 0}), {2, 5}}}},
      {"EmulationPreventionByteEndingThePayload", bytes_of({0, 0, 1, 0x02, 0x01, 0xAB, 0, 0, 3}),
       {{1, bytes_of({0xAB, 0, 0}), {3}}}},
      {"ThreeAfterOneZeroStays", bytes_of({0, 0, 1, 0x02, 0x01, 0, 3, 0, 3}), {{1, bytes_of({0, 3, 0, 3})}}},
  };
}

void expect_units(const SplitCase& c) {
  auto units = split_annexb(c.stream);
  ASSERT_EQ(units.size(), c.units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    SCOPED_TRACE("unit " + std::to_string(i));
    EXPECT_EQ(units[i].nal_unit_type, c.units[i].nal_unit_type);
    auto payload = units[i].payload();
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()), c.units[i].payload);
    EXPECT_EQ(units[i].emulation_prevention_positions, c.units[i].emulation_prevention_positions);
    // A unit owns its payload exactly when bytes were removed; otherwise its payload must lie
    // inside the stream buffer.
    EXPECT_EQ(units[i].owns_payload(), !c.units[i].emulation_prevention_positions.empty());
    if (!units[i].owns_payload() && !payload.empty()) {
      EXPECT_GE(payload.data(), c.stream.data());
      EXPECT_LE(payload.data() + payload.size(), c.stream.data() + c.stream.size()) << "borrowed from the stream";
    }
  }
}

TEST(SplitAnnexB, YieldsTheUnitsWithTheirPayloads) {
  for (const SplitCase& c : split_cases()) {
    SCOPED_TRACE(c.name);
    expect_units(c);
  }
}

// From 0x41 0x0B: the type is 0x41 >> 1 = 32, the layer id is 32 from the low bit of 0x41 plus
// 0x0B >> 3 = 1, making 33, and the temporal id is (0x0B & 7) − 1 = 2.
TEST(NalUnitHeader, CarriesLayerAndTemporalId) {
  auto stream = bytes_of({0, 0, 1, 0x41, 0x0B, 0x99});
  auto units = split_annexb(stream);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].nal_unit_type, 32);
  EXPECT_EQ(units[0].unit_type, NalUnitType::VpsNut);
  EXPECT_EQ(units[0].nuh_layer_id, 33);
  EXPECT_EQ(units[0].temporal_id, 2);
}

// The unit is copied out of a temporary vector and then moved, so its unescaped payload must
// travel with it.
TEST(NalUnitHeader, CopiesKeepTheirOwnedPayload) {
  auto stream = bytes_of({0, 0, 1, 0x02, 0x01, 0, 0, 3, 1});
  NalUnit copy = split_annexb(stream).at(0);
  NalUnit moved = std::move(copy);
  auto payload = moved.payload();
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()), bytes_of({0, 0, 1}));
}

// Codes 0 to 9 map to themselves, 16 to 21 shift down by 6, 32 to 40 shift down by 16, and every
// other code is Reserved.
TEST(NalUnitType, MapsEveryValue) {
  for (int type = 0; type < 64; ++type) {
    NalUnitType expected = NalUnitType::Reserved;
    if (type <= 9) expected = static_cast<NalUnitType>(type);
    if (type >= 16 && type <= 21) expected = static_cast<NalUnitType>(type - 6);
    if (type >= 32 && type <= 40) expected = static_cast<NalUnitType>(type - 16);
    EXPECT_EQ(map_nal_unit_type(static_cast<std::uint8_t>(type)), expected) << "nal_unit_type " << type;
  }
  EXPECT_EQ(map_nal_unit_type(21), NalUnitType::CraNut);
  EXPECT_EQ(map_nal_unit_type(40), NalUnitType::SuffixSeiNut);
}

}  // namespace
}  // namespace quib::hevc::nal_unit_test
