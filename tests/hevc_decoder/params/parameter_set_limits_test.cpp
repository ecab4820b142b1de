// Every limit and refusal of the VPS, SPS, PPS, scaling list, reference picture set and
// slice header parsers, with its kind and full text, and the boundary values that pass.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/params/vps.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::parameter_set_limits_test {
namespace {

using namespace test;

// This is the default kind, so cases that must parse need not name one.
constexpr auto kOk = HevcErrorKind::UnexpectedEnd;  // unused for passing cases

// A record with its defaults and the changes a case makes.
template <typename T, typename Change>
T make(Change change) {
  // The record is value-initialised first. The change then sets only the fields a case cares
  // about.
  T value{};
  change(value);
  return value;
}

TileFields tiles(std::uint32_t columns_minus1, std::uint32_t rows_minus1) {
  return make<TileFields>([=](TileFields& t) {
    t.num_tile_columns_minus1 = columns_minus1;
    t.num_tile_rows_minus1 = rows_minus1;
  });
}

LongTermSliceEntry from_sps(std::uint32_t lt_idx_sps) {
  return make<LongTermSliceEntry>([=](LongTermSliceEntry& e) {
    e.from_sps = true;
    e.lt_idx_sps = lt_idx_sps;
  });
}

// count is stored as num_entry_point_offsets separately from the offsets. This lets a case claim
// more offsets than it writes, as SliceHugeEntryPointCount does.
void set_entry_points(SliceFields& slice, std::uint32_t offset_len_minus1, std::vector<std::uint32_t> offsets_minus1,
                      std::optional<std::uint32_t> count = std::nullopt) {
  slice.entry_points.offset_len_minus1 = offset_len_minus1;
  slice.entry_points.entry_point_offset_minus1 = std::move(offsets_minus1);
  slice.entry_points.num_entry_point_offsets = count;
}

// l0 and l1 are resized to the number of weight entries written for each list. The two
// denominators are the values under test.
PredWeightFields weights(std::uint32_t luma_denom, std::int32_t delta_chroma_denom, std::size_t l0, std::size_t l1) {
  return make<PredWeightFields>([=](PredWeightFields& p) {
    p.luma_log2_weight_denom = luma_denom;
    p.delta_chroma_log2_weight_denom = delta_chroma_denom;
    p.l0.resize(l0);
    p.l1.resize(l1);
  });
}

// text is compared with hevc_error_text of the parse error, so it must match the full message.
struct LimitCase {
  std::string name;
  std::function<HevcStatus()> parse;
  std::string text;  // "ok" for a case that must parse
  HevcErrorKind kind = kOk;
};


// Each helper starts from the default fields, applies the change, writes the syntax and parses it
// back. It returns only the status, so a case is judged by success or by its error.
HevcStatus vps(const std::function<void(VpsFields&)>& change) {
  VpsFields fields;
  change(fields);
  return status_of(parse_vps(build_vps(fields)));
}
HevcStatus sps(const std::function<void(SpsFields&)>& change) { return status_of(parse_sps(build_sps(sps_with(change)))); }
HevcStatus pps(const std::function<void(PpsFields&)>& change) { return status_of(parse_pps(build_pps(pps_with(change)))); }

// The default NAL type is IDR_W_RADL. Cases that need a reference picture set in the header switch
// to CRA_NUT or TRAIL_R.
struct SliceSetup {
  SliceFields slice;
  SpsFields sps;
  PpsFields pps;
  std::uint8_t nal_unit_type = kIdrWRadl;
};
HevcStatus slice(const std::function<void(SliceSetup&)>& change) {
  SliceSetup setup;
  change(setup);
  return status_of(parse_built_slice_header(setup.slice, setup.sps, setup.pps, setup.nal_unit_type));
}

// scaling_list_data() with the list at (size_id, matrix_id) written by `list`.
std::function<void(BitWriter&)> scaling_data(int size_id, int matrix_id, std::function<void(BitWriter&)> list) {
  return [=](BitWriter& w) { write_scaling_list_data(w, size_id, matrix_id, list); };
}
// Writes scaling_list_pred_mode_flag = 0 and then the matrix delta. The cases expect delta 1 to
// pass for size 3 matrix 3 and to fail for matrix 0 of sizes 0 and 3.
std::function<void(BitWriter&)> predicted_from(std::uint32_t delta) {
  return [=](BitWriter& w) {
    w.flag(false);
    w.ue(delta);
  };
}
// Writes scaling_list_pred_mode_flag = 1, the DC value and 64 zero deltas. Only size ids 2 and 3
// carry a DC value.
std::function<void(BitWriter&)> coded_dc(std::int32_t dc_coef_minus8) {
  return [=](BitWriter& w) {
    w.flag(true);
    w.se(dc_coef_minus8);
    for (int i = 0; i < 64; ++i) w.se(0);
  };
}

// Each picture is marked used by the current picture. The vectors hold delta_poc_minus1 values, so
// {0} names the picture one POC before.
StRpsSyntax explicit_set(std::vector<std::uint32_t> s0, std::vector<std::uint32_t> s1 = {}) {
  StRpsSyntax rps;
  rps.used_by_curr_pic_s0_flag.assign(s0.size(), true);
  rps.used_by_curr_pic_s1_flag.assign(s1.size(), true);
  rps.delta_poc_s0_minus1 = std::move(s0);
  rps.delta_poc_s1_minus1 = std::move(s1);
  return rps;
}

// flags sets the number of used_by_curr_pic_flag and use_delta_flag entries. Predicting from a set
// with one picture takes 2.
StRpsSyntax predicted_set(std::uint32_t delta_idx_minus1, std::uint32_t abs_delta_rps_minus1, std::size_t flags) {
  StRpsSyntax rps;
  rps.inter_ref_pic_set_prediction_flag = true;
  rps.delta_idx_minus1 = delta_idx_minus1;
  rps.abs_delta_rps_minus1 = abs_delta_rps_minus1;
  rps.used_by_curr_pic_flag.assign(flags, true);
  rps.use_delta_flag.assign(flags, true);
  return rps;
}

// A P slice of a TRAIL_R picture whose SPS carries `sets`.
void p_slice(SliceSetup& s) {
  s.nal_unit_type = kTrailR;
  s.slice.slice_type = 1;
  s.slice.st_ref_pic_set = explicit_set({0});
}

// Parameter sets and headers that stop at a given element, with field values chosen so
// that the element ends exactly on a byte boundary: nothing after it can be read.
std::vector<std::uint8_t> build_vps_ending_on_a_byte() {
  // The layer-set count changes the written length, and the loop stops at the first VPS that ends
  // on a byte boundary. A missing vps_extension_flag then cannot be read from padding bits, so
  // truncation must be reported.
  for (std::uint32_t layer_sets = 0; layer_sets < 16; ++layer_sets) {
    VpsFields f;
    f.end_before_extension_flag = true;
    f.vps_num_layer_sets_minus1 = layer_sets;
    BitWriter w = write_vps(f);
    if (w.byte_aligned()) return w.bytes();
  }
  // The empty result also fails as truncated, which would hide the missing build without this
  // separate failure.
  ADD_FAILURE() << "no VPS ends on a byte";
  return {};
}

std::vector<std::uint8_t> build_sps_ending_on_a_byte(SpsEnd end) {
  // The SPS id and the presence of long-term pictures change the length until the SPS ends on a
  // byte boundary.
  for (std::uint32_t id = 0; id < 16; ++id) {
    for (bool long_term : {false, true}) {
      SpsFields f;
      f.end = end;
      f.sps_seq_parameter_set_id = id;
      if (long_term) f.long_term_ref_pics.emplace();
      BitWriter w = write_sps(f);
      if (w.byte_aligned()) return w.bytes();
    }
  }
  ADD_FAILURE() << "no SPS ends on a byte";
  return {};
}

std::vector<std::uint8_t> build_pps_ending_on_a_byte() {
  // The PPS id, up to 63, and diff_cu_qp_delta_depth change the length until the PPS ends on a
  // byte boundary.
  for (std::uint32_t id = 0; id < 64; ++id) {
    for (bool qp_delta : {false, true}) {
      PpsFields f;
      f.end = PpsEnd::AfterHeaderExtensionFlag;
      f.pps_pic_parameter_set_id = id;
      if (qp_delta) f.diff_cu_qp_delta_depth = 0;
      BitWriter w = write_pps(f);
      if (w.byte_aligned()) return w.bytes();
    }
  }
  ADD_FAILURE() << "no PPS ends on a byte";
  return {};
}

HevcResult<SliceHeader> parse_slice_header_ending_on_a_byte() {
  // The loop adds 0 to 7 extra slice header bits until the header, written without
  // byte_alignment(), ends on a byte boundary. The alignment bits it lacks must then be reported
  // as truncation.
  for (std::uint32_t extra_bits = 0; extra_bits < 8; ++extra_bits) {
    PpsFields pps;
    pps.num_extra_slice_header_bits = extra_bits;
    SliceFields slice;
    slice.end = SliceEnd::NoAlignment;
    BitWriter w = write_slice_header(slice, {}, pps, kIdrWRadl);
    if (w.byte_aligned())
      return parse_slice_header(w.bytes(), NalUnitType::IdrWRadl, kIdrWRadl, parsed_sps({}), parsed_pps(pps));
  }
  ADD_FAILURE() << "no slice header ends on a byte";
  return {};
}

constexpr auto kInvalid = HevcErrorKind::InvalidSyntax;
constexpr auto kUnsupported = HevcErrorKind::Unsupported;

std::vector<LimitCase> vps_cases() {
  // The boundaries pass at seven sub-layers, fail at eight, and fail on reserved bits that are not
  // all ones. An empty or one-byte VPS must report truncation.
  return {
      {"VpsValid", [] { return vps([](auto&) {}); }, "ok"},
      {"VpsSevenSubLayers", [] { return vps([](auto& f) { f.vps_max_sub_layers_minus1 = 6; }); }, "ok"},
      {"VpsEightSubLayers", [] { return vps([](auto& f) { f.vps_max_sub_layers_minus1 = 7; }); },
       "invalid syntax: vps_max_sub_layers_minus1 out of range", kInvalid},
      {"VpsReservedBits", [] { return vps([](auto& f) { f.reserved_0xffff_16bits = 0xFFFE; }); },
       "invalid syntax: vps_reserved_0xffff_16bits != 0xFFFF", kInvalid},
      {"VpsLayerSetsAndTimingWithoutHrd",
       [] {
         // Three layer sets with layer ids up to 3, plus timing info with zero HRD parameters,
         // must still parse.
         return vps([](auto& f) {
           f.vps_max_layer_id = 3;
           f.vps_num_layer_sets_minus1 = 2;
           f.timing_info_present = true;
         });
       },
       "ok"},
      {"VpsHrdParameters",
       [] {
         // A single hrd_parameters() is refused as unsupported rather than skipped.
         return vps([](auto& f) {
           f.timing_info_present = true;
           f.num_hrd_parameters = 1;
         });
       },
       "unsupported: hrd_parameters in VPS", kUnsupported},
      {"VpsEndsBeforeExtensionFlag", [] { return status_of(parse_vps(build_vps_ending_on_a_byte())); },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"VpsEmpty", [] { return status_of(parse_vps({})); }, "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"VpsOneByte", [] { return status_of(parse_vps(bytes_of({0x0C}))); }, "invalid syntax: truncated HEVC bitstream",
       kInvalid},
  };
}

std::vector<LimitCase> sps_cases() {
  // The SPS id passes at 15 and fails at 16, and the width passes at 32768 and fails at 32769.
  // Only 4:2:0 with equal luma and chroma depths of 8, 10 or 12 passes. With 4:2:0 each
  // conformance offset removes two luma samples, so 15 + 16 offsets remove 62 columns, while 16 +
  // 16 remove 64 and fail. The 0x80000000 offsets overflow 32 bits when added and must still be
  // refused.
  return {
      {"SpsValid", [] { return sps([](auto&) {}); }, "ok"},
      {"SpsEmpty", [] { return status_of(parse_sps({})); }, "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"SpsEightSubLayers", [] { return sps([](auto& f) { f.sps_max_sub_layers_minus1 = 7; }); },
       "invalid syntax: sps_max_sub_layers_minus1 out of range", kInvalid},
      {"SpsId16", [] { return sps([](auto& f) { f.sps_seq_parameter_set_id = 16; }); },
       "invalid syntax: SPS id out of range", kInvalid},
      {"SpsId15", [] { return sps([](auto& f) { f.sps_seq_parameter_set_id = 15; }); }, "ok"},
      {"SpsMonochrome", [] { return sps([](auto& f) { f.chroma_format_idc = 0; }); },
       "unsupported: only 4:2:0 (chroma_format_idc=1) supported", kUnsupported},
      {"Sps422", [] { return sps([](auto& f) { f.chroma_format_idc = 2; }); },
       "unsupported: only 4:2:0 (chroma_format_idc=1) supported", kUnsupported},
      {"Sps444", [] { return sps([](auto& f) { f.chroma_format_idc = 3; }); },
       "unsupported: only 4:2:0 (chroma_format_idc=1) supported", kUnsupported},
      {"SpsWidthZero", [] { return sps([](auto& f) { f.pic_width = 0; }); },
       "invalid syntax: HEVC picture dimensions out of range", kInvalid},
      {"SpsWidth32768", [] { return sps([](auto& f) { f.pic_width = 32768; }); }, "ok"},
      {"SpsWidth32769", [] { return sps([](auto& f) { f.pic_width = 32769; }); },
       "invalid syntax: HEVC picture dimensions out of range", kInvalid},
      {"SpsHeight32776", [] { return sps([](auto& f) { f.pic_height = 32776; }); },
       "invalid syntax: HEVC picture dimensions out of range", kInvalid},
      {"SpsNineBitLuma", [] { return sps([](auto& f) { f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 1; }); },
       "unsupported: HEVC requires matching 8/10/12-bit planes", kUnsupported},
      {"SpsFourteenBit", [] { return sps([](auto& f) { f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 6; }); },
       "unsupported: HEVC requires matching 8/10/12-bit planes", kUnsupported},
      {"SpsChromaDepthDiffers", [] { return sps([](auto& f) { f.bit_depth_chroma_minus8 = 2; }); },
       "unsupported: HEVC requires matching 8/10/12-bit planes", kUnsupported},
      {"SpsTwelveBit", [] { return sps([](auto& f) { f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 4; }); },
       "ok"},
      {"SpsWindowHalfTheWidth", [] { return sps([](auto& f) { f.conformance_window = {{16, 16, 0, 0}}; }); },
       "invalid syntax: HEVC conformance window exceeds picture", kInvalid},
      {"SpsWindowLeavesTwoColumns", [] { return sps([](auto& f) { f.conformance_window = {{15, 16, 0, 0}}; }); },
       "ok"},
      {"SpsWindowHalfTheHeight", [] { return sps([](auto& f) { f.conformance_window = {{0, 0, 0, 32}}; }); },
       "invalid syntax: HEVC conformance window exceeds picture", kInvalid},
      {"SpsWindowOffsetsOverflow32Bits",
       [] { return sps([](auto& f) { f.conformance_window = {{0x80000000u, 0x80000000u, 0, 0}}; }); },
       "invalid syntax: HEVC conformance window exceeds picture", kInvalid},
      {"SpsWindowTestedAfterTheDepths",
       [] {
         // Both the window and the depth are invalid here, and the expected depth error shows that
         // the depths are checked first.
         return sps([](auto& f) {
           f.conformance_window = {{32, 0, 0, 0}};
           f.bit_depth_luma_minus8 = 1;
         });
       },
       "unsupported: HEVC requires matching 8/10/12-bit planes", kUnsupported},
      {"SpsPocLsbMinus4Is13", [] { return sps([](auto& f) { f.log2_max_pic_order_cnt_lsb_minus4 = 13; }); },
       "invalid syntax: log2_max_pic_order_cnt_lsb_minus4 out of range", kInvalid},
      {"SpsPocLsbMinus4Is12", [] { return sps([](auto& f) { f.log2_max_pic_order_cnt_lsb_minus4 = 12; }); }, "ok"},
      {"SpsDecPicBuffering16",
       [] { return sps([](auto& f) { f.sub_layer_ordering[0].max_dec_pic_buffering_minus1 = 16; }); },
       "invalid syntax: HEVC picture buffer count out of range", kInvalid},
      {"SpsReorderAboveBuffering",
       [] { return sps([](auto& f) { f.sub_layer_ordering[0] = {2, 3, 0}; }); },
       "invalid syntax: HEVC picture buffer count out of range", kInvalid},
      {"SpsMinCbMinus3Is4", [] { return sps([](auto& f) { f.log2_min_luma_coding_block_size_minus3 = 4; }); },
       "invalid syntax: HEVC coding block size out of range", kInvalid},
      {"SpsCbDifference4", [] { return sps([](auto& f) { f.log2_diff_max_min_luma_coding_block_size = 4; }); },
       "invalid syntax: HEVC coding block size out of range", kInvalid},
      {"SpsCtbLog2Is3", [] { return sps([](auto& f) { f.log2_diff_max_min_luma_coding_block_size = 0; }); },
       "invalid syntax: CtbLog2SizeY out of range", kInvalid},
      {"SpsCtbLog2Is7",
       [] {
         // 3 + 3 plus a difference of 1 gives CtbLog2SizeY 7. The case named CtbLog2Is3 gives 3.
         // Both fall outside the accepted sizes.
         return sps([](auto& f) {
           f.log2_min_luma_coding_block_size_minus3 = 3;
           f.log2_diff_max_min_luma_coding_block_size = 1;
         });
       },
       "invalid syntax: CtbLog2SizeY out of range", kInvalid},
      {"SpsMinTbMinus2Is4", [] { return sps([](auto& f) { f.log2_min_luma_transform_block_size_minus2 = 4; }); },
       "invalid syntax: HEVC transform block size out of range", kInvalid},
      {"SpsTbDifference4", [] { return sps([](auto& f) { f.log2_diff_max_min_luma_transform_block_size = 4; }); },
       "invalid syntax: HEVC transform block size out of range", kInvalid},
      {"SpsTbSum4",
       [] {
         return sps([](auto& f) {
           // The minimum transform block of log2 3 plus a difference of 3 gives 6. This is refused
           // although each field on its own passes.
           f.log2_min_luma_transform_block_size_minus2 = 1;
           f.log2_diff_max_min_luma_transform_block_size = 3;
         });
       },
       "invalid syntax: HEVC transform block size out of range", kInvalid},
      {"SpsInterDepth5", [] { return sps([](auto& f) { f.max_transform_hierarchy_depth_inter = 5; }); },
       "invalid syntax: HEVC transform hierarchy out of range", kInvalid},
      {"SpsIntraDepth5", [] { return sps([](auto& f) { f.max_transform_hierarchy_depth_intra = 5; }); },
       "invalid syntax: HEVC transform hierarchy out of range", kInvalid},
      {"Sps1080WithMinCb8",
       [] {
         // 1080 is a multiple of 8 but not of 16, so the same height passes here and fails with a
         // minimum coding block of 16.
         return sps([](auto& f) {
           f.pic_width = 1920;
           f.pic_height = 1080;
         });
       },
       "ok"},
      {"Sps1080WithMinCb16",
       [] {
         return sps([](auto& f) {
           f.pic_width = 1920;
           f.pic_height = 1080;
           f.log2_min_luma_coding_block_size_minus3 = 1;
           f.log2_diff_max_min_luma_coding_block_size = 0;
         });
       },
       "invalid syntax: HEVC coded extent is not coding-block aligned", kInvalid},
      {"SpsPcmLumaDepthAboveBitDepth", [] { return sps([](auto& f) { f.pcm = PcmFields{8, 7, 0, 1, false}; }); },
       "invalid syntax: pcm_sample_bit_depth exceeds bit depth", kInvalid},
      {"SpsPcmChromaDepthAboveBitDepth", [] { return sps([](auto& f) { f.pcm = PcmFields{7, 8, 0, 1, false}; }); },
       "invalid syntax: pcm_sample_bit_depth exceeds bit depth", kInvalid},
      {"SpsPcmMinimum3", [] { return sps([](auto& f) { f.pcm = PcmFields{7, 7, 3, 0, false}; }); },
       "invalid syntax: HEVC PCM block size out of range", kInvalid},
      {"SpsPcmDifference3", [] { return sps([](auto& f) { f.pcm = PcmFields{7, 7, 0, 3, false}; }); },
       "invalid syntax: HEVC PCM block size out of range", kInvalid},
      {"SpsPcmSum3", [] { return sps([](auto& f) { f.pcm = PcmFields{7, 7, 1, 2, false}; }); },
       "invalid syntax: HEVC PCM block size out of range", kInvalid},
      {"Sps65ShortTermSets", [] { return sps([](auto& f) { f.num_short_term_ref_pic_sets = 65; }); },
       "invalid syntax: num_short_term_ref_pic_sets out of range", kInvalid},
      {"Sps33LongTermCandidates", [] { return sps([](auto& f) { f.long_term_ref_pics.emplace(); f.num_long_term_ref_pics_sps = 33; }); },
       "invalid syntax: num_long_term_ref_pics_sps out of range", kInvalid},
      {"SpsChromaLocation6", [] { return sps([](auto& f) { f.vui = make<VuiFields>([](auto& v) { v.chroma_sample_loc_types = {{6, 0}}; }); }); },
       "invalid syntax: HEVC chroma location out of range", kInvalid},
      {"SpsBottomChromaLocation6",
       [] { return sps([](auto& f) { f.vui = make<VuiFields>([](auto& v) { v.chroma_sample_loc_types = {{5, 6}}; }); }); },
       "invalid syntax: HEVC chroma location out of range", kInvalid},
      {"SpsEndsAfterStrongIntraSmoothing", [] { return status_of(parse_sps(build_sps_ending_on_a_byte(SpsEnd::AfterStrongIntraSmoothing))); },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"SpsExtensionFlagMissing", [] { return status_of(parse_sps(build_sps_ending_on_a_byte(SpsEnd::AfterVui))); },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
  };
}

std::vector<LimitCase> reference_set_cases() {
  // Sixteen pictures on each side pass and seventeen on either side fail. Delta values pass up to
  // 32767 and fail at 32768.
  return {
      {"RpsSeventeenNegative",
       [] { return sps([](auto& f) { f.st_ref_pic_sets = {explicit_set(std::vector<std::uint32_t>(17, 0))}; }); },
       "invalid syntax: st_ref_pic_set: too many reference pictures", kInvalid},
      {"RpsSeventeenPositive",
       [] { return sps([](auto& f) { f.st_ref_pic_sets = {explicit_set({}, std::vector<std::uint32_t>(17, 0))}; }); },
       "invalid syntax: st_ref_pic_set: too many reference pictures", kInvalid},
      {"RpsSixteenEachSide",
       [] {
         return sps([](auto& f) {
           f.st_ref_pic_sets = {explicit_set(std::vector<std::uint32_t>(16, 0), std::vector<std::uint32_t>(16, 0))};
         });
       },
       "ok"},
      {"RpsDeltaS0Of32768", [] { return sps([](auto& f) { f.st_ref_pic_sets = {explicit_set({32768})}; }); },
       "invalid syntax: st_ref_pic_set: delta_poc_s0_minus1 out of range", kInvalid},
      {"RpsDeltaS1Of32768", [] { return sps([](auto& f) { f.st_ref_pic_sets = {explicit_set({}, {32768})}; }); },
       "invalid syntax: st_ref_pic_set: delta_poc_s1_minus1 out of range", kInvalid},
      {"RpsDeltaOf32767", [] { return sps([](auto& f) { f.st_ref_pic_sets = {explicit_set({32767}, {32767})}; }); },
       "ok"},
      {"RpsPredictedDeltaRps32768",
       [] { return sps([](auto& f) { f.st_ref_pic_sets = {explicit_set({0}), predicted_set(0, 32768, 2)}; }); },
       "invalid syntax: st_ref_pic_set: abs_delta_rps_minus1 out of range", kInvalid},
      {"RpsSliceDeltaIdxBeyondTheSets",
       [] {
         // With a single SPS set, delta_idx_minus1 of 1 would predict from the set before it,
         // which does not exist. Delta_idx_minus1 of 0 in the next case predicts the last set and
         // passes.
         return slice([](SliceSetup& s) {
           s.sps.st_ref_pic_sets = {explicit_set({0})};
           s.nal_unit_type = kCraNut;
           s.slice.st_ref_pic_set = predicted_set(1, 0, 2);
         });
       },
       "invalid syntax: st_ref_pic_set: delta_idx_minus1 too large", kInvalid},
      {"RpsSlicePredictsTheLastSet",
       [] {
         return slice([](SliceSetup& s) {
           s.sps.st_ref_pic_sets = {explicit_set({0})};
           s.nal_unit_type = kCraNut;
           s.slice.st_ref_pic_set = predicted_set(0, 0, 2);
         });
       },
       "ok"},
      {"RpsReferenceNotYetParsed",
       [] {
         // Only inter_ref_pic_set_prediction_flag is written, with one parsed set supplied. The
         // expected error shows that the reference index is checked against the sets already
         // present.
         BitWriter w;
         w.flag(true);  // inter_ref_pic_set_prediction_flag
         w.trailing_bits();
         std::vector<StRefPicSet> one_set(1);
         BitReader reader(w.bytes());
         return status_of(parse_st_ref_pic_set(reader, 2, 3, one_set));
       },
       "invalid syntax: st_ref_pic_set: ref_rps_idx out of range", kInvalid},
  };
}

std::vector<LimitCase> scaling_list_cases() {
  // DC values pass from −7 to 247 and fail at −8 and 248.
  return {
      {"ScalingDefaultsPredicted",
       [] { return pps([](auto& f) { f.scaling_list_data = write_default_scaling_list_data; }); }, "ok"},
      {"Scaling32x32InterFromIntra",
       [] { return pps([](auto& f) { f.scaling_list_data = scaling_data(3, 3, predicted_from(1)); }); }, "ok"},
      {"Scaling32x32IntraFromNothing",
       [] { return pps([](auto& f) { f.scaling_list_data = scaling_data(3, 0, predicted_from(1)); }); },
       "invalid syntax: invalid delta in scaling list data", kInvalid},
      {"Scaling4x4FromNothing",
       [] { return sps([](auto& f) {
         // The SPS writes scaling list data only with scaling_list_enabled set.
         f.scaling_list_enabled = true;
         f.scaling_list_data = scaling_data(0, 0, predicted_from(1));
       }); },
       "invalid syntax: invalid delta in scaling list data", kInvalid},
      {"ScalingDcMinus8",
       [] { return pps([](auto& f) { f.scaling_list_data = scaling_data(2, 1, coded_dc(-8)); }); },
       "invalid syntax: scaling_list_dc_coef_minus8 out of range", kInvalid},
      {"ScalingDc248", [] { return pps([](auto& f) { f.scaling_list_data = scaling_data(3, 3, coded_dc(248)); }); },
       "invalid syntax: scaling_list_dc_coef_minus8 out of range", kInvalid},
      {"ScalingDcMinus7", [] { return pps([](auto& f) { f.scaling_list_data = scaling_data(2, 0, coded_dc(-7)); }); },
       "ok"},
      {"ScalingDc247", [] { return pps([](auto& f) { f.scaling_list_data = scaling_data(3, 0, coded_dc(247)); }); },
       "ok"},
  };
}

std::vector<LimitCase> pps_cases() {
  // The PPS id passes at 63 and fails at 64. An SPS id of 16 gets the same message. Default
  // reference counts of 16 fail, as do 21 tile columns or 23 tile rows, while 20 columns with 22
  // rows pass. An init_qp_minus26 of −1000 is accepted here, because only the slice QP derived
  // from it is checked.
  return {
      {"PpsValid", [] { return pps([](auto&) {}); }, "ok"},
      {"PpsId63", [] { return pps([](auto& f) { f.pps_pic_parameter_set_id = 63; }); }, "ok"},
      {"PpsId64", [] { return pps([](auto& f) { f.pps_pic_parameter_set_id = 64; }); },
       "invalid syntax: HEVC PPS id out of range", kInvalid},
      {"PpsSpsId16", [] { return pps([](auto& f) { f.pps_seq_parameter_set_id = 16; }); },
       "invalid syntax: HEVC PPS id out of range", kInvalid},
      {"PpsDefaultL0Of15", [] { return pps([](auto& f) { f.num_ref_idx_l0_default_active_minus1 = 15; }); },
       "invalid syntax: HEVC default reference count out of range", kInvalid},
      {"PpsDefaultL1Of15", [] { return pps([](auto& f) { f.num_ref_idx_l1_default_active_minus1 = 15; }); },
       "invalid syntax: HEVC default reference count out of range", kInvalid},
      {"Pps21TileColumns", [] { return pps([](auto& f) { f.tiles = tiles(20, 0); }); },
       "invalid syntax: HEVC tile count out of range", kInvalid},
      {"Pps23TileRows", [] { return pps([](auto& f) { f.tiles = tiles(0, 22); }); },
       "invalid syntax: HEVC tile count out of range", kInvalid},
      {"Pps20ColumnsAnd22Rows", [] { return pps([](auto& f) { f.tiles = tiles(19, 21); }); }, "ok"},
      {"PpsEndsAfterHeaderExtensionFlag", [] { return status_of(parse_pps(build_pps_ending_on_a_byte())); },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"PpsInitQpMinus26Unchecked", [] { return pps([](auto& f) { f.init_qp_minus26 = -1000; }); }, "ok"},
  };
}

std::vector<LimitCase> extension_cases() {
  using Change = std::function<void(ExtensionFields&)>;
  auto sps_extension = [](Change change) { return sps([=](auto& f) { f.extension = make<ExtensionFields>(change); }); };
  // transform_skip is passed so the size field for transform-skip blocks is present in the range
  // extension.
  auto pps_extension = [](Change change, bool transform_skip = false) {
    return pps([=](auto& f) {
      f.extension = make<ExtensionFields>(change);
      f.transform_skip_enabled = transform_skip;
    });
  };
  constexpr const char* kRange = "unsupported: HEVC range extension tools are not supported";
  constexpr const char* kScc = "unsupported: HEVC screen content coding is not supported";
  // An extension present with no tool enabled passes. Multilayer, 3D and extension data bits are
  // skipped. Screen content and any range tool are refused.
  std::vector<LimitCase> cases = {
      {"SpsRangeExtensionEnablingNothing", [=] { return sps_extension([=](ExtensionFields& e) { e.range = true; e.data_bits = 0; }); }, "ok"},
      {"SpsExtensionDataOnly", [=] { return sps_extension([=](ExtensionFields& e) { e.extension_4bits = 5; e.data_bits = 13; }); }, "ok"},
      {"SpsMultilayerAnd3dIgnored",
       [=] { return sps_extension([=](ExtensionFields& e) { e.multilayer = true; e.three_d = true; e.data_bits = 40; }); }, "ok"},
      {"SpsScreenContent", [=] { return sps_extension([=](ExtensionFields& e) { e.scc = true; }); }, kScc, kUnsupported},
      {"SpsAllRangeFlags", [=] { return sps_extension([=](ExtensionFields& e) { e.range = true; e.sps_range_flags = 0x1FF; }); }, kRange,
       kUnsupported},
      {"SpsRangeExtensionAfterVuiWithHrd",
       [] {
         // Two sub-layers and a VUI with extended SAR, timing and HRD must all be read correctly
         // before the range extension flags are reached.
         return sps([](auto& f) {
           f.sps_max_sub_layers_minus1 = 1;
           f.sub_layer_ordering = {{1, 0, 0}, {2, 1, 0}};
           f.vui.emplace();
           f.vui->aspect_ratio_idc = 255;
           f.vui->timing_info = true;
           f.vui->hrd.emplace();
           f.extension.emplace();
           f.extension->range = true;
           f.extension->sps_range_flags = 1;
         });
       },
       kRange, kUnsupported},
      {"PpsRangeExtensionEnablingNothing", [=] { return pps_extension([=](ExtensionFields& e) { e.range = true; }, true); }, "ok"},
      {"PpsMultilayerAnd3dIgnored", [=] { return pps_extension([=](ExtensionFields& e) { e.multilayer = true; e.three_d = true; e.data_bits = 9; }); },
       "ok"},
      {"PpsTransformSkipBlockSize",
       [=] { return pps_extension([=](ExtensionFields& e) { e.range = true; e.log2_max_transform_skip_block_size_minus2 = 1; }, true); }, kRange,
       kUnsupported},
      {"PpsCrossComponentPrediction", [=] { return pps_extension([=](ExtensionFields& e) { e.range = true; e.cross_component_prediction = true; }); },
       kRange, kUnsupported},
      {"PpsChromaQpOffsetList", [=] { return pps_extension([=](ExtensionFields& e) { e.range = true; e.chroma_qp_offset_list = true; }); }, kRange,
       kUnsupported},
      {"PpsSaoOffsetScaleLuma", [=] { return pps_extension([=](ExtensionFields& e) { e.range = true; e.log2_sao_offset_scale_luma = 1; }); },
       kRange, kUnsupported},
      {"PpsSaoOffsetScaleChroma", [=] { return pps_extension([=](ExtensionFields& e) { e.range = true; e.log2_sao_offset_scale_chroma = 2; }); },
       kRange, kUnsupported},
      {"PpsScreenContent", [=] { return pps_extension([=](ExtensionFields& e) { e.scc = true; }); }, kScc, kUnsupported},
  };
  // These are the nine range-extension flags in the order the cases name them.
  const char* flag_names[] = {"TransformSkipRotation", "TransformSkipContext",  "ImplicitRdpcm",
                              "ExplicitRdpcm",         "ExtendedPrecision",     "IntraSmoothingDisabled",
                              "HighPrecisionOffsets",  "PersistentRiceAdaptation", "CabacBypassAlignment"};
  for (int i = 0; i < 9; ++i) {
    // The first name gets bit 8 (0x100) and the last gets bit 0, so each case sets exactly one
    // flag.
    std::uint32_t flags = 1u << (8 - i);
    cases.push_back({std::string("SpsRange") + flag_names[i],
                     [=] { return sps_extension([=](ExtensionFields& e) { e.range = true; e.sps_range_flags = flags; }); }, kRange, kUnsupported});
  }
  return cases;
}

std::vector<LimitCase> slice_header_cases() {
  // Slice QP is 26 + init_qp_minus26 + slice_qp_delta and must lie between −6 × bit_depth_minus8
  // and 51. At 8 bits, deltas of 25 and −26 pass and 26 and −27 fail. At 10 bits the lower bound
  // is −12, and at 12 bits it is −24, so −25 fails.
  return {
      {"SliceValid", [] { return slice([](auto&) {}); }, "ok"},
      {"SliceEmpty",
       [] { return status_of(parse_slice_header({}, NalUnitType::IdrWRadl, kIdrWRadl, parsed_sps({}), parsed_pps({}))); },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"SlicePpsIdMismatch", [] { return slice([](auto& s) { s.slice.slice_pic_parameter_set_id = 1; }); },
       "invalid syntax: slice_pic_parameter_set_id does not match active PPS", kInvalid},
      {"SliceAddressBeyondThePicture",
       [] {
         // At 16 × 16 CTBs, an 80 × 48 picture has 15 CTBs with addresses 0 to 14. Address 15 fits
         // in the 4 bits but lies past the last CTB. The default 64 × 64 picture has 16, so
         // address 15 passes in the next case.
         return slice([](auto& s) {
           s.slice.first_slice_segment_in_pic = false;
           s.slice.slice_segment_address = 15;
           s.sps.pic_width = 80;
           s.sps.pic_height = 48;  // 5 × 3 CTBs: 4 address bits
         });
       },
       "invalid syntax: slice_segment_address out of range", kInvalid},
      {"SliceLastAddress",
       [] {
         return slice([](auto& s) {
           s.slice.first_slice_segment_in_pic = false;
           s.slice.slice_segment_address = 15;
         });
       },
       "ok"},
      {"SliceType3", [] { return slice([](auto& s) { s.slice.slice_type = 3; }); },
       "invalid syntax: invalid slice_type", kInvalid},
      {"SliceSpsSetWithoutSets",
       [] {
         // A CRA picture carries a short-term set, and choosing one from an SPS that has none is
         // refused.
         return slice([](auto& s) {
           s.nal_unit_type = kCraNut;
           s.slice.short_term_ref_pic_set_sps_flag = true;
         });
       },
       "invalid syntax: short_term_ref_pic_set_sps_flag set but SPS has no ST-RPSs", kInvalid},
      {"SliceSpsSetIndexBeyondTheSets",
       [] {
         return slice([](auto& s) {
           s.nal_unit_type = kCraNut;
           s.sps.st_ref_pic_sets = {explicit_set({0}), explicit_set({1}), explicit_set({2})};
           s.slice.short_term_ref_pic_set_sps_flag = true;
           s.slice.short_term_ref_pic_set_idx = 3;
         });
       },
       "invalid syntax: short_term_ref_pic_set_idx out of range", kInvalid},
      {"SliceMoreSpsLongTermPicsThanCandidates",
       [] {
         return slice([](auto& s) {
           s.nal_unit_type = kCraNut;
           // The SPS offers one long-term candidate while the slice takes two from it.
           s.sps.long_term_ref_pics = {{{3, true}}};
           s.slice.num_long_term_sps = 2;
           s.slice.long_term = {from_sps(0), from_sps(0)};
         });
       },
       "invalid syntax: num_long_term_sps exceeds SPS count", kInvalid},
      {"Slice65LongTermPics",
       [] {
         return slice([](auto& s) {
           s.nal_unit_type = kCraNut;
           s.sps.long_term_ref_pics.emplace();
           s.slice.long_term.resize(65);
         });
       },
       "invalid syntax: long-term reference count out of range", kInvalid},
      {"SliceLongTermIndexBeyondTheCandidates",
       [] {
         return slice([](auto& s) {
           s.nal_unit_type = kCraNut;
           // Candidate indices run 0 to 2, so index 3 is refused.
           s.sps.long_term_ref_pics = {{{1, true}, {2, true}, {3, false}}};
           s.slice.num_long_term_sps = 1;
           s.slice.long_term = {from_sps(3)};
         });
       },
       "invalid syntax: lt_idx_sps out of range", kInvalid},
      {"SliceL0Count16",
       [] {
         // Active reference counts of 16 fail in either list.
         return slice([](auto& s) {
           p_slice(s);
           s.slice.num_ref_idx_active_minus1 = {{15, 0}};
         });
       },
       "invalid syntax: num_ref_idx_l{0,1}_active_minus1 out of range", kInvalid},
      {"SliceL1Count16",
       [] {
         return slice([](auto& s) {
           p_slice(s);
           s.slice.slice_type = 0;
           s.slice.num_ref_idx_active_minus1 = {{0, 15}};
         });
       },
       "invalid syntax: num_ref_idx_l{0,1}_active_minus1 out of range", kInvalid},
      {"SliceListEntryL0",
       [] {
         // List entries must be below NumPicTotalCurr, which is 3 here, so entry 3 fails. The
         // B-slice case applies the same rule to list 1.
         return slice([](auto& s) {
           p_slice(s);
           s.pps.lists_modification_present = true;
           s.slice.st_ref_pic_set = explicit_set({0, 0, 0});
           s.slice.num_pic_total_curr = 3;
           s.slice.list_entry_l0 = std::vector<std::uint32_t>{3};
         });
       },
       "invalid syntax: list_entry_l0 out of range", kInvalid},
      {"SliceListEntryL1",
       [] {
         return slice([](auto& s) {
           p_slice(s);
           s.slice.slice_type = 0;
           s.pps.lists_modification_present = true;
           s.slice.st_ref_pic_set = explicit_set({0}, {0, 1});
           s.slice.num_pic_total_curr = 3;
           s.slice.list_entry_l0 = std::vector<std::uint32_t>{2};
           s.slice.list_entry_l1 = std::vector<std::uint32_t>{3};
         });
       },
       "invalid syntax: list_entry_l1 out of range", kInvalid},
      {"SliceLumaWeightDenom8",
       [] {
         return slice([](auto& s) {
           p_slice(s);
           s.pps.weighted_pred = true;
           s.slice.pred_weights = weights(8, 0, 1, 0);
         });
       },
       "invalid syntax: luma_log2_weight_denom > 7", kInvalid},
      {"SliceChromaWeightDenomNegative",
       [] {
         // The chroma denominator is 2 + (−3) = −1, below 0. The next case has 7 + 1 = 8, above 7.
         return slice([](auto& s) {
           p_slice(s);
           s.pps.weighted_pred = true;
           s.slice.pred_weights = weights(2, -3, 1, 0);
         });
       },
       "invalid syntax: chroma_log2_weight_denom out of range", kInvalid},
      {"SliceChromaWeightDenom8",
       [] {
         return slice([](auto& s) {
           s.nal_unit_type = kTrailR;
           s.slice.slice_type = 0;
           s.slice.st_ref_pic_set = explicit_set({0});
           s.pps.weighted_bipred = true;
           s.slice.pred_weights = weights(7, 1, 1, 1);
         });
       },
       "invalid syntax: chroma_log2_weight_denom out of range", kInvalid},
      {"SliceFiveMinusMergeCand5",
       [] {
         // A value of 5 would leave zero merge candidates, and it is refused.
         return slice([](auto& s) {
           p_slice(s);
           s.slice.five_minus_max_num_merge_cand = 5;
         });
       },
       "invalid syntax: five_minus_max_num_merge_cand out of range", kInvalid},
      {"SliceQp51", [] { return slice([](auto& s) { s.slice.slice_qp_delta = 25; }); }, "ok"},
      {"SliceQp52", [] { return slice([](auto& s) { s.slice.slice_qp_delta = 26; }); },
       "invalid syntax: SliceQpY out of range", kInvalid},
      {"SliceQp0At8Bits", [] { return slice([](auto& s) { s.slice.slice_qp_delta = -26; }); }, "ok"},
      {"SliceQpMinus1At8Bits", [] { return slice([](auto& s) { s.slice.slice_qp_delta = -27; }); },
       "invalid syntax: SliceQpY out of range", kInvalid},
      {"SliceQpMinus12At10Bits",
       [] {
         return slice([](auto& s) {
           s.sps.bit_depth_luma_minus8 = s.sps.bit_depth_chroma_minus8 = 2;
           s.slice.slice_qp_delta = -38;
         });
       },
       "ok"},
      {"SliceQpMinus13At10Bits",
       [] {
         return slice([](auto& s) {
           s.sps.bit_depth_luma_minus8 = s.sps.bit_depth_chroma_minus8 = 2;
           s.slice.slice_qp_delta = -39;
         });
       },
       "invalid syntax: SliceQpY out of range", kInvalid},
      {"SliceQpMinus25At12Bits",
       [] {
         return slice([](auto& s) {
           s.sps.bit_depth_luma_minus8 = s.sps.bit_depth_chroma_minus8 = 4;
           s.slice.slice_qp_delta = -51;
         });
       },
       "invalid syntax: SliceQpY out of range", kInvalid},
      {"SliceQpFromAHugeInitQp",
       [] {
         // Each term lies far outside the range, but their sum, 26, is in range and passes.
         return slice([](auto& s) {
           s.pps.init_qp_minus26 = 2147483647;
           s.slice.slice_qp_delta = -2147483647;
         });
       },
       "ok"},
      {"SliceOffsetLen33",
       [] {
         return slice([](auto& s) {
           s.pps.entropy_coding_sync_enabled = true;
           set_entry_points(s.slice, 32, {1});
         });
       },
       "invalid syntax: offset_len_minus1 out of range [0, 31]", kInvalid},
      {"SliceEntryPointSumOverflow",
       [] {
         // Each offset is stored minus 1, so the two offsets are 0x80000001 and 0x80000000, which
         // sum to 2^32 + 1 and overflow. The next case sums to 0x80000001 + 0x7FFFFFFE =
         // 0xFFFFFFFF and passes.
         return slice([](auto& s) {
           s.pps.entropy_coding_sync_enabled = true;
           set_entry_points(s.slice, 31, {0x80000000u, 0x7FFFFFFFu});
         });
       },
       "invalid syntax: entry_point_offset overflow", kInvalid},
      {"SliceEntryPointSumAtTheLimit",
       [] {
         return slice([](auto& s) {
           s.pps.entropy_coding_sync_enabled = true;
           set_entry_points(s.slice, 31, {0x80000000u, 0x7FFFFFFDu});
         });
       },
       "ok"},
      {"SliceHugeEntryPointCount",
       [] {
         // Four billion offsets are claimed with three written, so the parser runs out of bits and
         // reports truncation.
         return slice([](auto& s) {
           s.pps.tiles = TileFields{};
           set_entry_points(s.slice, 0, {1, 0, 1}, 4000000000u);
         });
       },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
      {"SliceHeaderExtension", [] { return slice([](auto& s) { s.pps.slice_segment_header_extension_present = true; }); },
       "unsupported: slice_segment_header_extension not supported", kUnsupported},
      {"SliceHeaderExtensionInADependentSegment",
       [] {
         // A dependent slice segment still reaches the header extension and is refused in the same
         // way.
         return slice([](auto& s) {
           s.pps.slice_segment_header_extension_present = true;
           s.pps.dependent_slice_segments_enabled = true;
           s.slice.first_slice_segment_in_pic = false;
           s.slice.dependent_slice_segment = true;
           s.slice.slice_segment_address = 3;
         });
       },
       "unsupported: slice_segment_header_extension not supported", kUnsupported},
      {"SliceAlignmentStopBitZero", [] { return slice([](auto& s) { s.slice.end = SliceEnd::ZeroStopBit; }); },
       "invalid syntax: byte_alignment: expected 1 bit", kInvalid},
      {"SliceAlignmentOneAfterTheStopBit",
       [] {
         return slice([](auto& s) {
           // With one extra bit the stop bit starts a new byte. OneAfterStopBit then places a 1
           // where a zero alignment bit is read.
           s.pps.num_extra_slice_header_bits = 1;  // the stop bit opens a byte
           s.slice.end = SliceEnd::OneAfterStopBit;
         });
       },
       "invalid syntax: byte_alignment: expected 0 bit", kInvalid},
      {"SliceWithoutAlignment", [] { return status_of(parse_slice_header_ending_on_a_byte()); },
       "invalid syntax: truncated HEVC bitstream", kInvalid},
  };
}

// Passing cases are checked only for success. Failing ones must match both the full text and the
// error kind, and a case that parses when it should fail is reported with the text it expected.
void expect_all(const std::vector<LimitCase>& cases) {
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    HevcStatus status = c.parse();
    if (c.text == "ok") {
      EXPECT_TRUE(status.has_value()) << hevc_error_text(status.error());
      continue;
    }
    if (status.has_value()) {
      ADD_FAILURE() << "parsed, expected " << c.text;
      continue;
    }
    EXPECT_EQ(hevc_error_text(status.error()), c.text);
    EXPECT_EQ(status.error().kind, c.kind);
  }
}

TEST(ParameterSetLimits, Vps) { expect_all(vps_cases()); }
TEST(ParameterSetLimits, Sps) { expect_all(sps_cases()); }
TEST(ParameterSetLimits, ShortTermReferenceSets) { expect_all(reference_set_cases()); }
TEST(ParameterSetLimits, ScalingLists) { expect_all(scaling_list_cases()); }
TEST(ParameterSetLimits, Pps) { expect_all(pps_cases()); }
TEST(ParameterSetLimits, Extensions) { expect_all(extension_cases()); }
TEST(ParameterSetLimits, SliceHeader) { expect_all(slice_header_cases()); }

}  // namespace
}  // namespace quib::hevc::parameter_set_limits_test
