// Pictures that x265 cannot make, written by the test-side picture writer from PCM
// units and planar or DC units without residual: tiles, dependent slice segments,
// slices starting mid-row, wavefronts, PCM below the bit depth. The PCM samples and
// the predictions checked here are known independently of the decoder; that the
// streams decode at all, CTU for CTU in step, checks only that the writer and the
// decoder read H.265 alike.

#include <gtest/gtest.h>

#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/push_nal.h"
#include "tests/hevc_decoder/support/parse_helpers.h"
#include "tests/hevc_decoder/support/picture_writer.h"

namespace quib::hevc::written_pictures_test {
namespace {

using test::WrittenCtu;
using test::WrittenSegment;
using Kind = WrittenCtu::Kind;

struct Decoded {
  std::string outcome = "no picture";
  OutputPicture picture;
  std::size_t emulation_prevention_bytes = 0;
};

Decoded decode(const std::vector<std::uint8_t>& stream) {
  DecoderState decoder;
  decoder.config.memory_budget = std::uint64_t(1) << 30;
  Decoded result;
  for (const NalUnit& unit : split_annexb(stream)) {
    result.emulation_prevention_bytes += unit.emulation_prevention_positions.size();
    auto pushed = push_nal(decoder, unit, {});
    if (!pushed) {
      result.outcome = hevc_error_text(pushed.error());
      return result;
    }
    if (pushed->has_value()) {
      result.outcome = "picture";
      result.picture = std::move(**pushed);
    }
  }
  return result;
}

int sample(const PixelData& plane, std::size_t index) {
  return std::visit([&](const auto& samples) { return int(samples.at(index)); }, plane);
}

// Whether the 16 × 16 luma CTB at raster address `ctb` (and its chroma) holds one value.
void expect_ctb(const OutputPicture& picture, std::uint32_t ctb, int y, int cb, int cr) {
  std::uint32_t columns = picture.width / 16;
  std::uint32_t x0 = (ctb % columns) * 16, y0 = (ctb / columns) * 16;
  for (std::uint32_t j = 0; j < 16; ++j) {
    for (std::uint32_t i = 0; i < 16; ++i) {
      ASSERT_EQ(sample(picture.y, (y0 + j) * picture.width + x0 + i), y) << "CTB " << ctb << " luma " << i << "," << j;
      if (i < 8 && j < 8) {
        std::size_t c = (y0 / 2 + j) * (picture.width / 2) + x0 / 2 + i;
        ASSERT_EQ(sample(picture.cb, c), cb) << "CTB " << ctb << " Cb";
        ASSERT_EQ(sample(picture.cr, c), cr) << "CTB " << ctb << " Cr";
      }
    }
  }
}

WrittenCtu pcm(std::uint32_t y, std::uint32_t cb, std::uint32_t cr) { return {Kind::Pcm, y, cb, cr}; }
const WrittenCtu kDc{Kind::Dc};
const WrittenCtu kPlanar{Kind::Planar};

TEST(WrittenPictures, PcmSamplesAtAndBelowTheBitDepth) {
  struct Case {
    std::uint32_t bit_depth, pcm_luma, pcm_chroma;
  };
  for (Case c : {Case{8, 8, 8}, Case{8, 6, 5}, Case{10, 10, 10}, Case{10, 8, 8}, Case{12, 9, 7}}) {
    SCOPED_TRACE(::testing::Message() << c.bit_depth << "-bit picture, PCM " << c.pcm_luma << "/" << c.pcm_chroma);
    auto sps = test::written_picture_sps(64, 32, c.bit_depth, c.pcm_luma, c.pcm_chroma);
    std::vector<WrittenCtu> ctus;
    for (std::uint32_t i = 0; i < 8; ++i)
      ctus.push_back(pcm((i * 37 + 5) % (1u << c.pcm_luma), (1u << c.pcm_chroma) - 1 - i, i));
    Decoded decoded = decode(test::write_picture(sps, test::written_picture_pps(), ctus, {{0, false}}));
    ASSERT_EQ(decoded.outcome, "picture");
    for (std::uint32_t i = 0; i < 8; ++i) {
      expect_ctb(decoded.picture, i, int(ctus[i].pcm_y << (c.bit_depth - c.pcm_luma)),
                 int(ctus[i].pcm_cb << (c.bit_depth - c.pcm_chroma)), int(ctus[i].pcm_cr << (c.bit_depth - c.pcm_chroma)));
    }
  }
}

// 64 × 64, 4 × 4 CTBs. The DC unit at CTB 2 (x 32, row 0) sees only its left neighbour,
// a flat PCM unit (200, 90, 160): the whole unit predicts those values when the left CTB
// is usable and mid-grey when it lies in another tile or slice.
std::vector<WrittenCtu> dc_after_pcm() {
  std::vector<WrittenCtu> ctus(16, kPlanar);
  ctus[1] = pcm(200, 90, 160);
  ctus[2] = kDc;
  ctus[4] = pcm(10, 20, 30);
  ctus[15] = pcm(255, 0, 255);
  return ctus;
}

TEST(WrittenPictures, TilesAndSlicesCutThePrediction) {
  test::PpsFields uniform = test::written_picture_pps();
  uniform.tiles = test::TileFields{1, 1, true, {}, {}, true};  // columns of 2 CTBs
  test::PpsFields explicit_tiles = test::written_picture_pps();
  explicit_tiles.tiles = test::TileFields{2, 1, false, {1, 0}, {2}, true};  // columns 2, 1, 1; rows 3, 1
  test::PpsFields dependent = test::written_picture_pps();
  dependent.dependent_slice_segments_enabled = true;
  struct Case {
    const char* what;
    test::PpsFields pps;
    std::vector<WrittenSegment> segments;
    int dc_luma, dc_cb, dc_cr;
  };
  const Case cases[] = {
      {"one slice, no tiles", test::written_picture_pps(), {{0, false}}, 200, 90, 160},
      {"uniform tiles: CTB 2 starts the second tile", uniform, {{0, false}}, 128, 128, 128},
      {"explicit tiles: CTB 2 starts the second tile", explicit_tiles, {{0, false}}, 128, 128, 128},
      {"a slice starting at CTB 2, mid-row", dependent, {{0, false}, {2, false}}, 128, 128, 128},
      {"a dependent segment at CTB 2: same slice", dependent, {{0, false}, {2, true}}, 200, 90, 160},
      {"a slice starting at CTB 1: its own PCM", dependent, {{0, false}, {1, false}, {9, true}}, 200, 90, 160},
  };
  const auto sps = test::written_picture_sps(64, 64, 8, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto ctus = dc_after_pcm();
    Decoded decoded = decode(test::write_picture(sps, c.pps, ctus, c.segments));
    ASSERT_EQ(decoded.outcome, "picture");
    expect_ctb(decoded.picture, 1, 200, 90, 160);
    expect_ctb(decoded.picture, 2, c.dc_luma, c.dc_cb, c.dc_cr);
    expect_ctb(decoded.picture, 4, 10, 20, 30);
    expect_ctb(decoded.picture, 15, 255, 0, 255);
  }
}

TEST(WrittenPictures, SubstreamsAcrossTilesWavefrontsAndDependentSegments) {
  auto sps = test::written_picture_sps(96, 64, 8, 8, 8);  // 6 × 4 CTBs
  std::vector<WrittenCtu> ctus(24, kDc);
  for (std::uint32_t i = 0; i < 24; i += 5) ctus[i] = pcm(i * 10, 255 - i, i + 1);
  ctus[3] = pcm(0, 0, 0);  // zero bytes: emulation prevention inside the first substream
  ctus[7] = kPlanar;
  struct Case {
    const char* what;
    test::PpsFields pps;
    std::vector<WrittenSegment> segments;
  };
  test::PpsFields tiles = test::written_picture_pps();
  tiles.tiles = test::TileFields{2, 1, false, {0, 2}, {1}, true};  // columns 1, 3, 2; rows 2, 2
  tiles.dependent_slice_segments_enabled = true;
  test::PpsFields wavefronts = test::written_picture_pps();
  wavefronts.entropy_coding_sync_enabled = true;
  wavefronts.dependent_slice_segments_enabled = true;
  test::PpsFields both = tiles;
  both.entropy_coding_sync_enabled = true;
  const Case cases[] = {
      {"explicit tiles, one slice", tiles, {{0, false}}},
      {"tiles with dependent segments mid-tile and at a tile start", tiles, {{0, false}, {6, true}, {1, true}, {20, false}}},
      {"wavefronts, one slice", wavefronts, {{0, false}}},
      {"wavefronts with a slice mid-row and dependent segments at row starts", wavefronts,
       {{0, false}, {6, true}, {9, false}, {12, true}, {18, true}, {20, true}}},
      {"tiles and wavefronts", both, {{0, false}, {13, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoded decoded = decode(test::write_picture(sps, c.pps, ctus, c.segments));
    ASSERT_EQ(decoded.outcome, "picture");
    EXPECT_GT(decoded.emulation_prevention_bytes, 0u);
    for (std::uint32_t i = 0; i < 24; i += 5) expect_ctb(decoded.picture, i, int(i * 10), int(255 - i), int(i + 1));
    expect_ctb(decoded.picture, 3, 0, 0, 0);
  }
}

// The independent segment spans tiles, so its header lists entry points; the picture keeps
// the headers without them, and the dependent segment after it walks its own tiles through
// the entry points of its own header.
TEST(WrittenPictures, KeptHeadersLeaveTheEntryPointsToTheirSegment) {
  auto sps = test::written_picture_sps(96, 64, 8, 8, 8);  // 6 × 4 CTBs
  std::vector<WrittenCtu> ctus(24, kDc);
  for (std::uint32_t i = 0; i < 24; i += 5) ctus[i] = pcm(i * 10, 255 - i, i + 1);
  test::PpsFields tiles = test::written_picture_pps();
  tiles.tiles = test::TileFields{2, 1, false, {0, 2}, {1}, true};  // columns 1, 3, 2; rows 2, 2
  tiles.dependent_slice_segments_enabled = true;
  const auto stream = test::write_picture(sps, tiles, ctus, {{0, false}, {13, true}});
  DecoderState decoder;
  decoder.config.memory_budget = std::uint64_t(1) << 30;
  std::size_t listed = 0;
  OutputPicture picture;
  for (const NalUnit& unit : split_annexb(stream)) {
    if (is_vcl(unit)) {
      auto header = parse_slice_header(unit.payload(), unit.unit_type, unit.nal_unit_type, *decoder.sps, *decoder.pps);
      ASSERT_TRUE(header.has_value());
      listed += header->entry_point_offsets.size();
    }
    auto pushed = push_nal(decoder, unit, {});
    ASSERT_TRUE(pushed.has_value()) << hevc_error_text(pushed.error());
    if (pushed->has_value()) {
      picture = std::move(**pushed);
    } else if (decoder.current_picture) {
      EXPECT_TRUE(decoder.current_picture->independent_header.entry_point_offsets.empty());
      EXPECT_TRUE(decoder.current_picture->slice_header.entry_point_offsets.empty());
    }
  }
  EXPECT_GE(listed, 4u);
  for (std::uint32_t i = 0; i < 24; i += 5) expect_ctb(picture, i, int(i * 10), int(255 - i), int(i + 1));
}

TEST(WrittenPictures, PictureOrderCountsOfCraPictures) {
  // With 4-bit POC LSBs: the decoder's first picture starts the count at its LSB (14, not
  // 14 − 16); the next one takes its MSB from the CRA picture before it (LSB 2 after 14
  // is 18, not 2).
  test::SpsFields sps = test::written_picture_sps(16, 16, 8, 8, 8);
  sps.log2_max_pic_order_cnt_lsb_minus4 = 0;
  const auto first = test::write_picture(sps, test::written_picture_pps(), {kDc}, {{0}}, {test::kCraNut, 14});
  const auto second = test::write_picture(sps, test::written_picture_pps(), {kDc}, {{0}}, {test::kCraNut, 2});
  DecoderState decoder;
  decoder.config.memory_budget = std::uint64_t(1) << 30;
  std::vector<std::int32_t> pocs;
  for (const auto* stream : {&first, &second}) {
    for (const NalUnit& unit : split_annexb(*stream)) {
      auto pushed = push_nal(decoder, unit, {});
      ASSERT_TRUE(pushed.has_value()) << hevc_error_text(pushed.error());
      if (pushed->has_value()) pocs.push_back((*pushed)->poc);
    }
  }
  EXPECT_EQ(pocs, (std::vector<std::int32_t>{14, 18}));
}

}  // namespace
}  // namespace quib::hevc::written_pictures_test
