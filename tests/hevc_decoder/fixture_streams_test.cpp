// The x265 fixture streams: their parameter sets and slice headers parse to what the
// encoder options imply, and push_nal takes those with loop filters up to the slice data.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <sstream>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/params/vps.h"
#include "hevc_decoder/picture/push_nal.h"
#include "hevc_decoder/picture/reference_picture_set.h"
#include "hevc_decoder/picture/slice_segment_decoder.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/fixture_streams.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::fixture_streams_test {
namespace {

using test::FixtureStream;
using test::outcome;

// NAL unit types 0 to 31 are the VCL (slice segment) types in H.265.
bool is_vcl_unit(const NalUnit& unit) { return unit.nal_unit_type < 32; }
// The payload starts at the slice segment header, whose first bit is
// first_slice_segment_in_pic_flag. An empty payload never starts a picture.
bool starts_picture(const NalUnit& unit) { return is_vcl_unit(unit) && !unit.payload().empty() && (unit.payload()[0] & 0x80); }

// The units of each access unit: from one picture's first slice to the next one's.
std::vector<std::vector<const NalUnit*>> access_units(const std::vector<NalUnit>& units) {
  std::vector<std::vector<const NalUnit*>> pictures;
  for (const auto& unit : units) {
    // Units before the first picture start, such as parameter sets, are dropped. Units after a
    // start, VCL or not, join the latest picture.
    if (starts_picture(unit)) pictures.emplace_back();
    if (!pictures.empty()) pictures.back().push_back(&unit);
  }
  return pictures;
}

// Records a failure unless exactly one unit has the type, then returns the first match.
const NalUnit& only_unit(const std::vector<NalUnit>& units, NalUnitType type) {
  auto count = std::count_if(units.begin(), units.end(), [&](const NalUnit& u) { return u.unit_type == type; });
  EXPECT_EQ(count, 1) << "parameter sets of one kind";
  return *std::find_if(units.begin(), units.end(), [&](const NalUnit& u) { return u.unit_type == type; });
}

// The matrices of custom_scaling_list.txt, x265's input: "NAME =" lines followed by the
// factors in raster order, and "NAME_DC =" lines followed by the DC factor.
void expect_custom_scaling_lists(const ScalingLists& lists) {
  std::istringstream text(test::read_fixture_text("custom_scaling_list.txt"));
  std::string line;
  unsigned matrices = 0;
  while (std::getline(text, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string name = line.substr(0, line.find(' '));
    // INTRA and INTER are both five letters, so the size starts at index 5, and stoul reads only
    // the leading digits there.
    unsigned size = static_cast<unsigned>(std::stoul(name.substr(5)));  // INTRA/INTER, then the size
    // bit_width maps 4, 8, 16 and 32 to 3, 4, 5 and 6, so size_id runs from 0 to 3.
    unsigned size_id = std::bit_width(size) - 3;
    // Intra matrices take ids 0 to 2 and inter matrices 3 to 5; within each, luma adds 0, CHROMAU
    // 1 and CHROMAV 2.
    unsigned matrix_id = (name.starts_with("INTER") ? 3 : 0) + (name.find("CHROMAU") != std::string::npos ? 1 : 0) +
                         (name.find("CHROMAV") != std::string::npos ? 2 : 0);
    SCOPED_TRACE(name);
    // DC factors exist only for size_id 2 and 3, so they index dc from 0.
    if (name.ends_with("_DC")) {
      std::getline(text, line);
      EXPECT_EQ(lists.dc[size_id - 2][matrix_id], std::stoul(line));
      continue;
    }
    // 16 × 16 and 32 × 32 matrices are given as 8 × 8 factors, like the 8 × 8 ones.
    unsigned side = size == 4 ? 4 : 8;
    for (unsigned y = 0; y < side; ++y) {
      std::getline(text, line);
      std::istringstream row(line);
      std::string factor;
      // Factors are comma separated along a row; x counts the columns.
      for (unsigned x = 0; std::getline(row, factor, ','); ++x)
        EXPECT_EQ(lists.lists[size_id][matrix_id][y * side + x], std::stoul(factor)) << x << "," << y;
    }
    // DC entries leave through continue, so only full matrices are counted.
    ++matrices;
  }
  // 20 is six matrices at each of three sizes plus two at 32 × 32.
  EXPECT_EQ(matrices, 20u);
}

void expect_parameter_sets(const FixtureStream& f) {
  auto stream = test::read_fixture_stream(f);
  auto units = split_annexb(stream);
  ASSERT_TRUE(parse_vps(only_unit(units, NalUnitType::VpsNut).payload()).has_value());
  auto sps = parse_sps(only_unit(units, NalUnitType::SpsNut).payload());
  // Other chroma formats stop at the SPS with this exact error, so none of the later fields are
  // checked for them.
  if (f.chroma_format_idc != 1) {
    EXPECT_EQ(outcome(sps), "unsupported: only 4:2:0 (chroma_format_idc=1) supported");
    return;
  }
  ASSERT_TRUE(sps.has_value()) << outcome(sps);
  EXPECT_EQ(sps->BitDepthY, f.bit_depth);
  EXPECT_EQ(sps->BitDepthC, f.bit_depth);
  EXPECT_EQ(sps->pic_width_in_luma_samples, f.coded_width);
  EXPECT_EQ(sps->pic_height_in_luma_samples, f.coded_height);
  EXPECT_EQ(sps->conf_win_left_offset, 0u);
  EXPECT_EQ(sps->conf_win_right_offset, f.conf_win_right_offset);
  EXPECT_EQ(sps->conf_win_top_offset, 0u);
  EXPECT_EQ(sps->conf_win_bottom_offset, f.conf_win_bottom_offset);
  // With the coded size and window offsets checked above, cropped_size must give the manifest's
  // width and height.
  EXPECT_EQ(cropped_size(*sps), (CroppedSize{f.width, f.height}));
  EXPECT_EQ(sps->CtbLog2SizeY, f.ctb_log2);
  EXPECT_EQ(sps->MinCbLog2SizeY, f.min_cb_log2);
  EXPECT_EQ(sps->scaling_list_enabled_flag, f.scaling_list != "off");
  if (f.scaling_list == "default") {
    ASSERT_TRUE(sps->scaling_lists.has_value());
    EXPECT_EQ(*sps->scaling_lists, default_scaling_lists());
  }
  if (f.scaling_list == "custom") {
    ASSERT_TRUE(sps->scaling_lists.has_value());
    expect_custom_scaling_lists(*sps->scaling_lists);
  }
  auto pps = parse_pps(only_unit(units, NalUnitType::PpsNut).payload());
  ASSERT_TRUE(pps.has_value()) << outcome(pps);
  EXPECT_EQ(pps->entropy_coding_sync_enabled_flag, f.wpp);
  EXPECT_FALSE(pps->tiles_enabled_flag);
}

void expect_slice_headers(const FixtureStream& f) {
  if (f.chroma_format_idc != 1) return;  // refused at its SPS, as the test above shows
  auto stream = test::read_fixture_stream(f);
  auto units = split_annexb(stream);
  Sps sps = parse_sps(only_unit(units, NalUnitType::SpsNut).payload()).value();
  Pps pps = parse_pps(only_unit(units, NalUnitType::PpsNut).payload()).value();
  auto pictures = access_units(units);
  // access_units must find as many picture starts as the manifest lists.
  ASSERT_EQ(pictures.size(), f.access_units);

  std::vector<SliceHeader> headers;
  // Only the first picture's slices are checked, and its non-VCL units are skipped.
  for (const NalUnit* unit : pictures[0]) {
    if (!is_vcl_unit(*unit)) continue;
    auto header = parse_slice_header(unit->payload(), unit->unit_type, unit->nal_unit_type, sps, pps);
    ASSERT_TRUE(header.has_value()) << outcome(header);
    // The header, rounded down to whole bytes, must end before the payload does, so that slice
    // data remains.
    EXPECT_LT(header->header_size_bits / 8, unit->payload().size()) << "slice data follows the header";
    headers.push_back(std::move(*header));
  }
  ASSERT_EQ(headers.size(), f.slices);
  EXPECT_TRUE(headers[0].first_slice_segment_in_pic_flag);
  for (std::size_t i = 1; i < headers.size(); ++i) {
    EXPECT_FALSE(headers[i].first_slice_segment_in_pic_flag);
    EXPECT_GT(headers[i].slice_segment_address, headers[i - 1].slice_segment_address);
    EXPECT_EQ(headers[i].slice_segment_address % pic_width_in_ctbs(sps), 0u) << "x265 starts slices at rows";
  }
  for (const auto& header : headers) {
    EXPECT_EQ(header.slice_type, kSliceI);
    // The manifest's first_picture chooses between the CRA unit type and any IDR type.
    EXPECT_EQ(f.first_picture == "cra" ? header.unit_type == NalUnitType::CraNut : is_idr(header.unit_type), true);
    EXPECT_EQ(header.slice_pic_order_cnt_lsb, static_cast<std::uint32_t>(f.first_poc));
    EXPECT_GE(header.SliceQpY, 0);
  }
  // Entry points are checked only with WPP on, where each CTB row inside a slice starts a
  // substream.
  if (!f.wpp) return;
  std::uint32_t width = pic_width_in_ctbs(sps);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    std::uint32_t end = i + 1 < headers.size() ? headers[i + 1].slice_segment_address : pic_size_in_ctbs(sps);
    // Worked example: with 4 CTBs per row, a slice from address 4 to the next slice at 12 gives
    // (12 + 3) / 4 − 4 / 4 = 2 rows, so one entry point. The last slice ends at the picture's CTB
    // count.
    std::uint32_t rows = (end + width - 1) / width - headers[i].slice_segment_address / width;
    EXPECT_EQ(headers[i].entry_point_offsets.size(), rows - 1) << "one substream per CTB row of the slice";
  }
}

// Cells of other chroma formats are refused at their first slice.
void expect_other_chroma_formats_refused(const FixtureStream& f) {
  if (f.chroma_format_idc == 1) return;  // decoded whole by the decoded picture hash test
  auto stream = test::read_fixture_stream(f);
  DecoderState decoder;
  decoder.config.memory_budget = 1u << 30;
  decoder.config.expected_size = PictureSize{f.width, f.height};
  std::string result = "no picture";
  // Units are pushed in order until the first error, whose text becomes the result. If none fails,
  // "no picture" remains and the check fails.
  for (const auto& unit : split_annexb(stream)) {
    auto pushed = push_nal(decoder, unit, {});
    if (!pushed) {
      result = hevc_error_text(pushed.error());
      break;
    }
  }
  EXPECT_EQ(result, "unsupported: only 4:2:0 (chroma_format_idc=1) supported");
}

// Fails at once on an empty manifest so the three tests below cannot pass on no streams. Each
// stream's checks run under a trace naming the stream and its x265 options.
void for_every_stream(void (*expect)(const FixtureStream&)) {
  auto streams = test::read_fixture_manifest();
  ASSERT_FALSE(streams.empty());
  for (const auto& stream : streams) {
    SCOPED_TRACE(stream.name + " (x265 " + stream.options + ")");
    expect(stream);
  }
}

TEST(FixtureStreams, ParameterSetsMatchTheOptions) { for_every_stream(expect_parameter_sets); }
TEST(FixtureStreams, SliceHeadersMatchTheOptions) { for_every_stream(expect_slice_headers); }
TEST(FixtureStreams, OtherChromaFormatsAreRefused) { for_every_stream(expect_other_chroma_formats_refused); }

// Reads the named stream into the caller's storage and splits that. A name missing from the
// manifest leaves storage as it was.
std::vector<NalUnit> fixture_units(const std::string& name, std::vector<std::uint8_t>& storage) {
  for (const auto& f : test::read_fixture_manifest()) {
    if (f.name == name) storage = test::read_fixture_stream(f);
  }
  return split_annexb(storage);
}

TEST(FixtureStreamsOpenGop, CraKeepsTheLeadingPicturesReferencesForLater) {
  std::vector<std::uint8_t> stream;
  auto units = fixture_units("open_gop_first_cra", stream);
  Sps sps = parse_sps(only_unit(units, NalUnitType::SpsNut).payload()).value();
  Pps pps = parse_pps(only_unit(units, NalUnitType::PpsNut).payload()).value();
  const NalUnit& cra = only_unit(units, NalUnitType::CraNut);
  SliceHeader header = parse_slice_header(cra.payload(), cra.unit_type, cra.nal_unit_type, sps, pps).value();
  // No POC derivation runs in this test, so PicOrderCntVal is set by hand before derive_rps.
  header.PicOrderCntVal = 5;
  ReferencePictureSet rps = derive_rps(header, sps.st_ref_pic_sets, sps.log2_max_pic_order_cnt_lsb);
  EXPECT_TRUE(rps.poc_st_curr_before.empty()) << "an intra picture uses no reference";
  EXPECT_TRUE(rps.poc_st_curr_after.empty());
  EXPECT_TRUE(rps.poc_lt_curr.empty());
  // poc_st_foll holds pictures kept but not referenced by the current one; the IDR at POC 0 must
  // be among them.
  EXPECT_NE(std::find(rps.poc_st_foll.begin(), rps.poc_st_foll.end(), 0), rps.poc_st_foll.end())
      << "the IDR picture stays for the CRA's leading pictures";
}

TEST(FixtureStreamsTwoFrames, SecondPictureIsRefusedAsNotStill) {
  std::vector<std::uint8_t> stream;
  auto units = fixture_units("two_frames", stream);
  auto pictures = access_units(units);
  ASSERT_EQ(pictures.size(), 2u);
  const NalUnit& second = *pictures[1][0];
  EXPECT_FALSE(is_irap(second.unit_type));

  Sps sps = parse_sps(only_unit(units, NalUnitType::SpsNut).payload()).value();
  Pps pps = parse_pps(only_unit(units, NalUnitType::PpsNut).payload()).value();
  auto header = parse_slice_header(second.payload(), second.unit_type, second.nal_unit_type, sps, pps);
  ASSERT_TRUE(header.has_value()) << outcome(header);
  EXPECT_NE(header->slice_type, kSliceI);
  // PicOrderCntVal is taken straight from the LSB, with no MSB part.
  header->PicOrderCntVal = static_cast<std::int32_t>(header->slice_pic_order_cnt_lsb);
  ReferencePictureSet rps = derive_rps(*header, sps.st_ref_pic_sets, sps.log2_max_pic_order_cnt_lsb);
  EXPECT_EQ(rps.poc_st_curr_before, (std::vector<std::int32_t>{0})) << "the second picture predicts from the first";

  DecoderState decoder;
  decoder.config.memory_budget = 1u << 30;
  // Only non-VCL units go in, so the decoder holds the parameter sets but never decodes the first
  // picture; each unit must be accepted.
  for (const auto& unit : units) {
    if (!is_vcl_unit(unit)) {
      ASSERT_TRUE(push_nal(decoder, unit, {}).has_value());
    }
  }
  // With the first picture never decoded, the second picture's slice is refused with this message.
  EXPECT_EQ(outcome(push_nal(decoder, second, {})), "unsupported: HEIF requires an independently coded still picture");
}

}  // namespace
}  // namespace quib::hevc::fixture_streams_test
