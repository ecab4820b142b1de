/*
 * Tests parse_sao by encoding SAO syntax with the test CABAC encoder and decoding it for CTB 1 of
 * row 0. That CTB has nothing above it, so only a merge-left flag can precede its parameters. Each
 * test calls use_bit_depth, writes bins in syntax order through type and offset_abs, then calls
 * parse. parse appends a terminating bin, decodes with contexts initialised exactly as the
 * encoder's, and checks that the terminate bin comes next, proving every written bin was consumed.
 * The result is read from maps.sao_params[1].
 */
#include "hevc_decoder/filters/sao_syntax.h"

#include <gtest/gtest.h>

#include "tests/hevc_decoder/support/cabac_encoder.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::sao_syntax_test {
namespace {

// The SAO syntax of CTB (1, 0) of a 64 × 64 picture of 16 × 16 CTBs, written with the
// test encoder and read back.
class SaoSyntax : public ::testing::Test {
 protected:
  // Rebuilds both sps and maps and discards earlier map edits, so tests call it before touching
  // tile_id, slice_addr or sao_params. CTBs 0 and 1 go into slice 0 so that by default the left
  // CTB shares the slice.
  void use_bit_depth(std::uint32_t depth) {
    sps = test::parsed_sps(test::sps_with([depth](test::SpsFields& f) {
      f.bit_depth_luma_minus8 = depth - 8;
      f.bit_depth_chroma_minus8 = depth - 8;
    }));
    maps = allocate_coding_maps<std::uint8_t>(sps);
    maps.slice_addr[0] = 0;
    maps.slice_addr[1] = 0;
  }
  // Type as coded: 0 is one context-coded 0 bin. Any other value is a 1 bin followed by a bypass
  // bin, 0 for band offset (1) or 1 for edge offset (2).
  void type(unsigned value) {
    encoder.encode_decision(encoding[ctx::kSaoTypeIdx], value != 0);
    if (value != 0) encoder.encode_bypass(value == 2);
  }
  // Truncated unary in bypass bins: value ones, then a 0 unless value reached c_max. The tests
  // pass 7 at 8 bits and 31 at 10 bits.
  void offset_abs(unsigned value, unsigned c_max) {
    for (unsigned i = 0; i < value; ++i) encoder.encode_bypass(1);
    if (value < c_max) encoder.encode_bypass(0);
  }
  SaoParams parse() {
    encoder.encode_terminate(1);
    auto cabac = start_cabac(writer.bytes(), 0).value();
    // Same QP and arguments as the encoding set, so both sides start from identical context
    // states.
    ContextSet decoding = init_contexts(30, 2, false);
    // Reads the element for CTB (1, 0) into maps.sao_params[1].
    parse_sao(cabac, decoding, maps, sps, header, 1, 0);
    EXPECT_EQ(cabac.decode_terminate(), 1u) << "every bin read";
    return maps.sao_params[1];
  }

  Sps sps = test::parsed_sps({});
  CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(sps);
  SliceHeader header = [] {
    SliceHeader h;
    h.slice_sao_luma_flag = true;
    h.slice_sao_chroma_flag = true;
    return h;
  }();
  test::BitWriter writer;
  test::CabacEncoder encoder{writer};
  ContextSet encoding = init_contexts(30, 2, false);
};

TEST_F(SaoSyntax, BandOffsetsWithoutMergeFlagsBesideAnotherTile) {
  use_bit_depth(8);
  maps.tile_id[1] = 1;  // the left CTB lies in another tile of the same slice: no merge flag
  type(1);
  // Signs follow only for the three nonzero offsets: negative, positive, negative. So 7, 0, 3, 1
  // become {−7, 0, 3, −1}, and the band position follows as 5 bypass bits.
  for (unsigned value : {7u, 0u, 3u, 1u}) offset_abs(value, 7);  // 7 ends without a 0-bin
  for (unsigned negative : {1u, 0u, 1u}) encoder.encode_bypass(negative);
  encoder.encode_bypass_bits(29, 5);
  type(0);  // chroma
  SaoParams params = parse();
  EXPECT_EQ(params.SaoTypeIdx, (std::array<std::uint8_t, 3>{1, 0, 0}));
  EXPECT_EQ(params.SaoOffsetVal[0], (std::array<std::int16_t, 5>{0, -7, 0, 3, -1}));
  EXPECT_EQ(params.sao_band_position[0], 29);
}

TEST_F(SaoSyntax, EdgeOffsetsAt10BitsCountTo31AndCrFollowsCb) {
  use_bit_depth(10);
  maps.slice_addr[1] = 1;  // another slice: no merge flag
  type(2);
  // Edge offsets carry no sign bits: the first two are positive and the last two negative, so 31,
  // 0, 2, 9 read as {31, 0, −2, −9}. The class follows as 2 bits, giving 3.
  for (unsigned value : {31u, 0u, 2u, 9u}) offset_abs(value, 31);
  encoder.encode_bypass_bits(3, 2);
  type(2);
  for (unsigned value : {1u, 1u, 1u, 1u}) offset_abs(value, 31);
  // Cb's class 1 is coded once and Cr reuses it, as the expected sao_eo_class {3, 1, 1} shows.
  encoder.encode_bypass_bits(1, 2);
  for (unsigned value : {0u, 0u, 2u, 2u}) offset_abs(value, 31);  // Cr: no type or class
  SaoParams params = parse();
  EXPECT_EQ(params.SaoTypeIdx, (std::array<std::uint8_t, 3>{2, 2, 2}));
  EXPECT_EQ(params.sao_eo_class, (std::array<std::uint8_t, 3>{3, 1, 1}));
  EXPECT_EQ(params.SaoOffsetVal[0], (std::array<std::int16_t, 5>{0, 31, 0, -2, -9}));
  EXPECT_EQ(params.SaoOffsetVal[1], (std::array<std::int16_t, 5>{0, 1, 1, -1, -1}));
  EXPECT_EQ(params.SaoOffsetVal[2], (std::array<std::int16_t, 5>{0, 0, 0, -2, -2}));
}

TEST_F(SaoSyntax, MergeLeftCopiesAllComponents) {
  use_bit_depth(8);
  maps.sao_params[0].SaoTypeIdx = {1, 2, 2};
  maps.sao_params[0].SaoOffsetVal[2] = {0, 1, 2, -3, -4};
  // With the merge flag at 1 nothing else is coded, and all three components of CTB 0 are copied.
  encoder.encode_decision(encoding[ctx::kSaoMergeFlag], 1);
  EXPECT_EQ(parse(), maps.sao_params[0]);
}

TEST_F(SaoSyntax, DisabledComponentsAreNotRead) {
  use_bit_depth(8);
  header.slice_sao_luma_flag = false;
  // The left CTB is in the same slice and tile, so the merge flag is still coded while luma is
  // off.
  encoder.encode_decision(encoding[ctx::kSaoMergeFlag], 0);
  type(1);
  for (unsigned value : {0u, 0u, 0u, 2u}) offset_abs(value, 7);
  // One sign for Cb's only nonzero offset, 2, which is positive; then band position 4.
  encoder.encode_bypass(0);
  encoder.encode_bypass_bits(4, 5);
  for (unsigned value : {1u, 0u, 0u, 0u}) offset_abs(value, 7);  // Cr takes Cb's type
  // A negative sign for Cr's offset of 1; Cr then reads its own band position, 6.
  encoder.encode_bypass(1);
  encoder.encode_bypass_bits(6, 5);
  SaoParams params = parse();
  EXPECT_EQ(params.SaoTypeIdx, (std::array<std::uint8_t, 3>{0, 1, 1}));
  EXPECT_EQ(params.SaoOffsetVal[1], (std::array<std::int16_t, 5>{0, 0, 0, 0, 2}));
  EXPECT_EQ(params.SaoOffsetVal[2], (std::array<std::int16_t, 5>{0, -1, 0, 0, 0}));
  EXPECT_EQ(params.sao_band_position, (std::array<std::uint8_t, 3>{0, 4, 6}));
}

}  // namespace
}  // namespace quib::hevc::sao_syntax_test
