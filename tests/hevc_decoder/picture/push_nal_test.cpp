/*
 * Feeds hand-built NAL units one at a time through push_nal and checks the text of each result: an
 * error message, "nothing yet", or "picture" once a unit completes one. The tests fix the order of
 * checks inside push_nal: cancellation comes first, then the refusal of non-IRAP unit types, then
 * the container's expected size ahead of the memory budget, and finally full slice-header parsing
 * before the intra-only refusal. They also check what DecoderState keeps after each push. A
 * refused SPS leaves the earlier one active, and a new SPS drops the CTB scan tables while the PPS
 * stays.
 */
#include "hevc_decoder/picture/push_nal.h"

#include <gtest/gtest.h>

#include "hevc_decoder/picture/slice_segment_decoder.h"
#include "tests/hevc_decoder/support/nal_stream.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::push_nal_test {
namespace {

using namespace test;

// These are the H.265 nal_unit_type values for the VPS, SPS and PPS.
constexpr std::uint8_t kVps = 32;
constexpr std::uint8_t kSps = 33;
constexpr std::uint8_t kPps = 34;
// This is the error for an inter slice in an IRAP unit, raised after its header is parsed. It
// differs from the "independently coded" error, which non-IRAP unit types get before any parsing.
const std::string kIntraOnly = "unsupported: HEIF requires an intra-coded still picture";

// Each test builds a fresh decoder, so no parameter set or picture carries over between cases.
// Leaving `expected` empty skips the container size check.
DecoderState decoder_with(std::uint64_t budget, std::optional<PictureSize> expected = std::nullopt) {
  DecoderState decoder;
  decoder.config.memory_budget = budget;
  decoder.config.expected_size = expected;
  return decoder;
}

// The three-way result makes each expectation a single string compare. A failed push yields the
// error text, and a successful one yields "picture" only when the returned optional holds an
// output picture.
std::string push(DecoderState& decoder, const NalUnit& unit, CancelPredicate cancel = {}) {
  auto result = push_nal(decoder, unit, cancel);
  if (!result) return hevc_error_text(result.error());
  return result->has_value() ? "picture" : "nothing yet";
}

// Every other SPS field keeps its sps_with default, so only the coded size varies.
SpsFields sized(std::uint32_t width, std::uint32_t height) {
  return sps_with([=](SpsFields& f) {
    f.pic_width = width;
    f.pic_height = height;
  });
}

// A slice NAL: the header followed by a few bytes standing for slice data.
std::vector<std::uint8_t> slice_rbsp(const SliceFields& slice, const SpsFields& sps, const PpsFields& pps,
                                     std::uint8_t nal_unit_type) {
  auto rbsp = build_slice_header(slice, sps, pps, nal_unit_type);
  rbsp.insert(rbsp.end(), {0xAC, 0x55, 0x80});
  return rbsp;
}

TEST(PushNal, PictureMemoryBudget) {
  struct Case {
    std::uint32_t width, height;
    std::uint64_t needed;
  };
  // The 8×8 and 64×64 pictures expect the same figure, so small pictures still need a fixed
  // minimum budget.
  for (Case c : {Case{4032, 3024, 794'820'608}, Case{8, 8, 2'359'296}, Case{64, 64, 2'359'296},
                 Case{32768, 32768, 68'721'573'888}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    NalStream stream;
    stream.add(kSps, build_sps(sized(c.width, c.height)));
    DecoderState enough = decoder_with(c.needed);
    EXPECT_EQ(push(enough, stream[0]), "nothing yet");
    EXPECT_TRUE(enough.sps.has_value());
    // The limit is inclusive: a budget of exactly `needed` passes, and one byte less refuses the
    // SPS without storing it.
    DecoderState short_by_one = decoder_with(c.needed - 1);
    EXPECT_EQ(push(short_by_one, stream[0]), "invalid syntax: HEVC picture exceeds the codec memory budget");
    EXPECT_FALSE(short_by_one.sps.has_value());
  }
}

TEST(PushNal, ExpectedSizeIsTestedBeforeTheBudget) {
  NalStream stream;
  stream.add(kSps, build_sps(sps_with([](SpsFields& f) {
               f.pic_width = 136;
               f.pic_height = 72;
               // The conformance window crops the 136×72 coded size to the 130×66 that the passing
               // cases expect.
               f.conformance_window = {{0, 3, 0, 3}};
             })));
  // A budget of 0 is exceeded by any picture, so getting the size error here shows the size check
  // runs first.
  DecoderState wrong_and_over = decoder_with(0, PictureSize{136, 72});
  EXPECT_EQ(push(wrong_and_over, stream[0]), "invalid syntax: HEVC dimensions disagree with the container");
  DecoderState right_but_over = decoder_with(0, PictureSize{130, 66});
  EXPECT_EQ(push(right_but_over, stream[0]), "invalid syntax: HEVC picture exceeds the codec memory budget");
  DecoderState right = decoder_with(1u << 30, PictureSize{130, 66});
  EXPECT_EQ(push(right, stream[0]), "nothing yet");
  DecoderState unsized = decoder_with(1u << 30);
  EXPECT_EQ(push(unsized, stream[0]), "nothing yet");
}

TEST(PushNal, RefusedSpsKeepsThePreviousOne) {
  NalStream stream;
  stream.add(kSps, build_sps(sized(64, 64)));
  // At 4096×4096 this SPS exceeds the 10'000'000 budget that the 64×64 one fits in.
  stream.add(kSps, build_sps(sized(4096, 4096)));
  // chroma_format_idc 2 is 4:2:2, which the decoder refuses.
  stream.add(kSps, build_sps(sps_with([](SpsFields& f) { f.chroma_format_idc = 2; })));
  DecoderState decoder = decoder_with(10'000'000);
  EXPECT_EQ(push(decoder, stream[0]), "nothing yet");
  EXPECT_EQ(push(decoder, stream[1]), "invalid syntax: HEVC picture exceeds the codec memory budget");
  EXPECT_EQ(push(decoder, stream[2]), "unsupported: only 4:2:0 (chroma_format_idc=1) supported");
  ASSERT_TRUE(decoder.sps.has_value());
  EXPECT_EQ(decoder.sps->pic_width_in_luma_samples, 64u);
}

TEST(PushNal, ParameterSetsInsideAPictureAreRefused) {
  NalStream stream;
  stream.add(kVps, build_vps());
  stream.add(kSps, build_sps());
  stream.add(kPps, build_pps());
  DecoderState decoder = decoder_with(1u << 30);
  for (const auto& unit : stream.units()) EXPECT_EQ(push(decoder, unit), "nothing yet");
  // Setting current_picture by hand puts the decoder in the middle of a picture without decoding
  // any slice. The same VPS, SPS and PPS that were accepted above are then refused.
  decoder.current_picture = CurrentPicture{allocate_coding_maps<std::uint8_t>(*decoder.sps), {}, {}, {}};
  for (const auto& unit : stream.units()) {
    EXPECT_EQ(push(decoder, unit), "invalid syntax: parameter sets changed during an incomplete picture");
  }
}

TEST(PushNal, CancellationComesFirst) {
  NalStream stream;
  stream.add(kVps, build_vps());
  stream.add(kTrailR, {0x80});
  DecoderState decoder = decoder_with(1u << 30);
  // CancelPredicate pairs a context pointer with a function that receives it. This one ignores the
  // context and always cancels, so even the VPS is not stored.
  CancelPredicate cancelled{nullptr, [](const void*) { return true; }};
  for (const auto& unit : stream.units()) EXPECT_EQ(push(decoder, unit, cancelled), "invalid syntax: HEVC decode cancelled");
  EXPECT_FALSE(decoder.vps.has_value());

  // The predicate is called on each push, so changing the flag between pushes changes the outcome.
  bool flag = false;
  CancelPredicate by_flag{&flag, [](const void* context) { return *static_cast<const bool*>(context); }};
  EXPECT_EQ(push(decoder, stream[0], by_flag), "nothing yet");
  flag = true;
  EXPECT_EQ(push(decoder, stream[0], by_flag), "invalid syntax: HEVC decode cancelled");
}

TEST(PushNal, NonIrapPicturesAreRefusedBeforeTheirHeader) {
  DecoderState decoder = decoder_with(1u << 30);  // no parameter sets at all
  NalStream stream;
  // These types cover non-IRAP slices and reserved types. With no SPS present, a parse would fail
  // with "slice without active SPS", so the expected error shows they are refused on type alone.
  for (std::uint8_t type : {0, 1, 2, 5, 6, 8, 9, 10, 15, 22, 23, 31}) stream.add(type, {0xFF, 0xFF});
  for (const auto& unit : stream.units()) {
    SCOPED_TRACE(int(unit.nal_unit_type));
    EXPECT_EQ(push(decoder, unit), "unsupported: HEIF requires an independently coded still picture");
  }
}

TEST(PushNal, NonVclUnitsChangeNothing) {
  DecoderState decoder = decoder_with(1u << 30);
  NalStream stream;
  // None of these types alter decoder state, and their two-byte payloads are not rejected.
  for (std::uint8_t type : {35, 36, 37, 38, 39, 40, 41, 47, 48, 63}) stream.add(type, {0x12, 0x34});
  for (const auto& unit : stream.units()) EXPECT_EQ(push(decoder, unit), "nothing yet");
  EXPECT_FALSE(decoder.sps || decoder.pps || decoder.vps || decoder.current_picture);
}

TEST(PushNal, SlicesNeedBothParameterSets) {
  NalStream stream;
  // A slice built from default fields, which is enough for a one-slice picture once both parameter
  // sets are active.
  stream.add(kIdrWRadl, slice_rbsp({}, {}, {}, kIdrWRadl));
  stream.add(kSps, build_sps());
  stream.add(kPps, build_pps());
  DecoderState decoder = decoder_with(1u << 30);
  EXPECT_EQ(push(decoder, stream[0]), "invalid syntax: slice without active SPS");
  EXPECT_EQ(push(decoder, stream[1]), "nothing yet");
  // The SPS check comes before the PPS check, so the same slice now fails on the PPS.
  EXPECT_EQ(push(decoder, stream[0]), "invalid syntax: slice without active PPS");
  EXPECT_EQ(push(decoder, stream[2]), "nothing yet");
  // A single slice covers the whole default picture, so this push completes it.
  EXPECT_EQ(push(decoder, stream[0]), "picture");
}

// A P slice referring to the picture before it: refused after its header under
// require_still, which stops a stream right after the slice header.
SliceFields p_slice() {
  // slice_type 1 is P in H.265. The short-term set holds one picture at delta −1 that the current
  // picture uses.
  SliceFields fields;
  fields.slice_type = 1;
  fields.st_ref_pic_set.delta_poc_s0_minus1 = {0};
  fields.st_ref_pic_set.used_by_curr_pic_s0_flag = {true};
  return fields;
}

TEST(PushNal, InterSlicesInAnIrapUnitAreRefusedAfterTheirHeader) {
  SliceFields broken = p_slice();
  // Out of range, so the header parse itself fails.
  broken.five_minus_max_num_merge_cand = 9;
  NalStream stream;
  stream.add(kSps, build_sps());
  stream.add(kPps, build_pps());
  stream.add(kCraNut, slice_rbsp(p_slice(), {}, {}, kCraNut));
  stream.add(kCraNut, slice_rbsp(broken, {}, {}, kCraNut));
  DecoderState decoder = decoder_with(1u << 30);
  push(decoder, stream[0]);
  push(decoder, stream[1]);
  EXPECT_EQ(push(decoder, stream[2]), kIntraOnly);
  // Getting this error instead of kIntraOnly shows the refusal waits until the whole header has
  // parsed.
  EXPECT_EQ(push(decoder, stream[3]), "invalid syntax: five_minus_max_num_merge_cand out of range")
      << "the whole header is parsed first";
  // Without require_still the P slice goes on to list construction and fails there, because the
  // buffer holds no picture at POC −1 relative to it.
  decoder.config.require_still = false;
  EXPECT_EQ(push(decoder, stream[2]), "invalid syntax: reference picture POC not present in DPB");
}

TEST(PushNal, NewSpsKeepsThePpsAndRebuildsItsTables) {
  // One extra tile column with uniform spacing gives two equal columns.
  PpsFields pps = pps_with([](PpsFields& f) { f.tiles = TileFields{1, 0, true, {}, {}, true}; });
  NalStream stream;
  stream.add(kSps, build_sps(sized(64, 32)));
  stream.add(kPps, build_pps(pps));
  stream.add(kCraNut, slice_rbsp(p_slice(), sized(64, 32), pps, kCraNut));
  stream.add(kSps, build_sps(sized(160, 48)));
  stream.add(kCraNut, slice_rbsp(p_slice(), sized(160, 48), pps, kCraNut));
  DecoderState decoder = decoder_with(1u << 30);
  push(decoder, stream[0]);
  push(decoder, stream[1]);
  EXPECT_EQ(push(decoder, stream[2]), kIntraOnly);
  // 64×32 with 16-sample CTBs is 4×2 CTBs: two columns of 2, and 8 tile-scan entries.
  EXPECT_EQ(decoder.pps->colWidth, (std::vector<std::uint32_t>{2, 2}));
  EXPECT_EQ(decoder.ctb_scan->CtbAddrRsToTs.size(), 8u);

  // The new SPS is accepted while no picture is open. It clears ctb_scan, and the PPS tables are
  // recomputed at the next slice.
  EXPECT_EQ(push(decoder, stream[3]), "nothing yet");
  EXPECT_TRUE(decoder.pps.has_value()) << "the PPS stays";
  EXPECT_FALSE(decoder.ctb_scan.has_value());
  EXPECT_EQ(push(decoder, stream[4]), kIntraOnly);
  // 160×48 is 10×3 CTBs, split into columns of 5 and 5 and one row of 3, giving 30 scan entries.
  EXPECT_EQ(decoder.pps->colWidth, (std::vector<std::uint32_t>{5, 5}));
  EXPECT_EQ(decoder.pps->rowHeight, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(decoder.ctb_scan->CtbAddrRsToTs.size(), 30u);
}

TEST(PushNal, TileTableErrorsEndTheSlice) {
  // Four extra columns means 5 tile columns, one more than the default SPS's 4 CTB columns.
  PpsFields pps = pps_with([](PpsFields& f) { f.tiles = TileFields{4, 0, true, {}, {}, true}; });
  NalStream stream;
  stream.add(kSps, build_sps());  // 4 CTB columns
  stream.add(kPps, build_pps(pps));
  stream.add(kIdrWRadl, slice_rbsp({}, {}, pps, kIdrWRadl));
  DecoderState decoder = decoder_with(1u << 30);
  push(decoder, stream[0]);
  push(decoder, stream[1]);
  // The PPS itself was accepted; the tile tables are checked against the SPS only when a slice
  // needs them.
  EXPECT_EQ(push(decoder, stream[2]), "invalid syntax: num_tile_columns exceeds pic_width_in_ctbs");
}

}  // namespace
}  // namespace quib::hevc::push_nal_test
