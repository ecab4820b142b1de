/*
 * Exercises sao_filter_picture on a flat 64 × 64 luma picture: band offsets that wrap and clip,
 * the four edge classes at picture borders and CTB joins, slice and tile limits on neighbours,
 * edge decisions taken from unfiltered samples, and bypassed blocks left alone. SaoPicture builds
 * the coding maps, SPS, PPS and scan table. Each test writes luma SAO parameters into
 * maps.sao_params for some CTBs, alters a few samples, calls filter once and reads samples back.
 */
#include "hevc_decoder/filters/sample_adaptive_offset.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::sample_adaptive_offset_test {
namespace {

// A 64 × 64 8-bit picture of 16 × 16 CTBs (4 × 4), one slice and tile, luma all 100.
struct SaoPicture {
  // The maps are sized from the same default SPS fields that fill sps below, so their planes and
  // per-CTB arrays match the SPS the filter is given.
  CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(test::parsed_sps({}));
  Sps sps = test::parsed_sps({});
  Pps pps;
  CtbScanTables scan;

  SaoPicture() {
    // Slice address 0 everywhere puts every CTB in one slice, so no slice boundary limits
    // neighbours until a test changes it.
    std::fill(maps.slice_addr.begin(), maps.slice_addr.end(), 0);
    std::fill(maps.y_plane.begin(), maps.y_plane.end(), 100);
    // An identity raster-to-tile-scan table for the 16 CTBs: with a single tile the two orders
    // coincide.
    scan.CtbAddrRsToTs.resize(16);
    std::iota(scan.CtbAddrRsToTs.begin(), scan.CtbAddrRsToTs.end(), 0);
  }
  std::uint8_t& at(std::uint32_t x, std::uint32_t y) { return maps.y_plane[y * maps.luma_stride + x]; }
  // Luma only (component 0), type 2 for edge offset. Entry 0 of SaoOffsetVal, for level samples,
  // is 0; entries 1 to 4 are the offsets for the edge categories, so a local maximum loses 4.
  void edge_offset(std::size_t ctb, std::uint8_t eo_class) {
    maps.sao_params[ctb].SaoTypeIdx[0] = 2;
    maps.sao_params[ctb].sao_eo_class[0] = eo_class;
    maps.sao_params[ctb].SaoOffsetVal[0] = {0, 5, 2, -3, -4};
  }
  void filter() { sao_filter_picture(maps, sps, pps, scan); }
};

TEST(SampleAdaptiveOffset, BandOffsetWrapsAroundTheBandsAndClips) {
  SaoPicture picture;
  SaoParams& params = picture.maps.sao_params[0];
  params.SaoTypeIdx[0] = 1;
  params.sao_band_position[0] = 30;  // bands 30, 31, 0 and 1
  params.SaoOffsetVal[0] = {0, 1, 7, 3, -4};
  // Bands are 8 values wide at 8 bits. 240 is band 30 and gains 1; 250 is band 31, and 250 + 7
  // clips to 255; 5 is band 0 and gains 3; 12 is band 1 and loses 4; 100 lies in band 12, outside
  // the four; 255 is band 31 and clips back to 255.
  const std::vector<int> before = {240, 250, 5, 12, 100, 255};
  const std::vector<int> after = {241, 255, 8, 8, 100, 255};
  for (std::uint32_t x = 0; x < before.size(); ++x) {
    picture.at(x, 3) = static_cast<std::uint8_t>(before[x]);
    picture.at(16 + x, 3) = static_cast<std::uint8_t>(before[x]);  // CTB 1 has no offset
  }
  picture.filter();
  for (std::uint32_t x = 0; x < before.size(); ++x) {
    EXPECT_EQ(picture.at(x, 3), after[x]) << x;
    EXPECT_EQ(picture.at(16 + x, 3), before[x]) << x;
  }
}

struct EdgeCase {
  std::string name;
  std::uint8_t eo_class;
  std::uint32_t dip_x, dip_y;  // a sample of 90 in the flat picture
  std::vector<std::array<int, 3>> changed;  // x, y, value; every other sample stays 100 or 90
};

// Every CTB uses edge offsets {0, 5, 2, −3, −4}: a local minimum gains 5, a sample above
// one lower neighbour and level with the other loses 3.
TEST(SampleAdaptiveOffset, EdgeClassesAndPictureBorders) {
  // Worked on HorizontalDip: the 90 at (5, 5) has 100 on both sides, a local minimum, so it
  // becomes 95; (4, 5) has 100 on its left and 90 on its right, so it loses 3 to 97. At a picture
  // border the missing neighbour leaves the sample unfiltered: the dip at (0, 5) keeps 90 under
  // class 0 but not under class 1.
  const std::vector<EdgeCase> cases = {
      {"HorizontalDip", 0, 5, 5, {{5, 5, 95}, {4, 5, 97}, {6, 5, 97}}},
      {"VerticalDip", 1, 5, 5, {{5, 5, 95}, {5, 4, 97}, {5, 6, 97}}},
      {"DiagonalDip", 2, 5, 5, {{5, 5, 95}, {4, 4, 97}, {6, 6, 97}}},
      {"AntiDiagonalDip", 3, 5, 5, {{5, 5, 95}, {6, 4, 97}, {4, 6, 97}}},
      {"HorizontalAtTheLeftBorder", 0, 0, 5, {{1, 5, 97}}},
      {"VerticalAtTheLeftBorder", 1, 0, 5, {{0, 5, 95}, {0, 4, 97}, {0, 6, 97}}},
      {"VerticalAtTheTopBorder", 1, 5, 0, {{5, 1, 97}}},
      {"HorizontalAtTheRightBorder", 0, 63, 9, {{62, 9, 97}}},
      {"AcrossCtbs", 0, 16, 9, {{16, 9, 95}, {15, 9, 97}, {17, 9, 97}}},
      {"DiagonalAcrossFourCtbs", 2, 16, 16, {{16, 16, 95}, {15, 15, 97}, {17, 17, 97}}},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SaoPicture picture;
    // Every CTB gets the same class, so the AcrossCtbs cases test the join itself rather than a
    // CTB without parameters.
    for (std::size_t ctb = 0; ctb < 16; ++ctb) picture.edge_offset(ctb, c.eo_class);
    picture.at(c.dip_x, c.dip_y) = 90;
    picture.filter();
    std::vector<std::uint8_t> expected(picture.maps.y_plane.size(), 100);
    // The dip is written before the changes, so a case that lists the dip replaces its 90 with the
    // filtered value.
    expected[c.dip_y * 64 + c.dip_x] = 90;
    for (auto [x, y, value] : c.changed) expected[y * 64 + x] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(picture.maps.y_plane, expected);
  }
}

TEST(SampleAdaptiveOffset, SlicesAndTilesBoundTheNeighbours) {
  struct Case {
    std::string name;
    std::uint32_t slice_of_ctb1;
    bool across_slices_ctb0, across_slices_ctb1, across_tiles;
    std::uint32_t tile_of_ctb1;
    bool filtered;  // the samples either side of the CTB 0 | CTB 1 boundary
  };
  // The LaterSlice cases show that the flag of the CTB in the later slice decides for the samples
  // on both sides of the boundary. The PPS flag decides for tiles.
  const Case cases[] = {
      {"SameSlice", 0, false, false, true, 0, true},
      {"LaterSliceFiltersAcross", 1, false, true, true, 0, true},
      {"LaterSliceDoesNot", 1, true, false, true, 0, false},
      {"TilesFilteredAcross", 0, true, true, true, 1, true},
      {"TilesNotFilteredAcross", 0, true, true, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaoPicture picture;
    for (std::size_t ctb = 0; ctb < 16; ++ctb) picture.edge_offset(ctb, 0);
    // CTBs 1 to 15 share one slice, flag and tile, so CTB 0 alone lies across the boundary from
    // CTB 1.
    for (std::size_t ctb = 1; ctb < 16; ++ctb) {
      picture.maps.slice_addr[ctb] = c.slice_of_ctb1;
      picture.maps.loop_filter_across_slices[ctb] = c.across_slices_ctb1;
      picture.maps.tile_id[ctb] = c.tile_of_ctb1;
    }
    picture.maps.loop_filter_across_slices[0] = c.across_slices_ctb0;
    picture.pps.loop_filter_across_tiles_enabled_flag = c.across_tiles;
    // The two 90s straddle the boundary. (15, 3) has 100 on its left and 90 on its right, so it
    // gains 2 to 92, and (16, 3) is the mirror case. Without the neighbour across the boundary,
    // neither sample changes.
    picture.at(15, 3) = 90;
    picture.at(16, 3) = 90;
    picture.at(16, 8) = 90;  // a dip on CTB 1's first column
    picture.filter();
    EXPECT_EQ(picture.at(15, 3), c.filtered ? 92 : 90);  // edgeIdx 1: below one neighbour
    EXPECT_EQ(picture.at(16, 3), c.filtered ? 92 : 90);
    EXPECT_EQ(picture.at(16, 8), c.filtered ? 95 : 90);
    // (15, 8) sees 100 on its left and the dip at (16, 8) on its right. It drops to 97 only when
    // CTB 1's sample counts as its neighbour.
    EXPECT_EQ(picture.at(15, 8), c.filtered ? 97 : 100);
  }
}

TEST(SampleAdaptiveOffset, EveryValueComesFromTheSamplesBeforeTheFilter) {
  // Vertical class below a peak of 110: (5, 15) ends CTB row 0 and rises to 102; (5, 16)
  // starts row 1 and, compared with the 100 that (5, 15) held before, stays level.
  SaoPicture picture;
  // If (5, 16) had been compared with the filtered 102, it would sit below one neighbour and rise
  // to 102. The expected 100 rules that out. 110 − 4 gives the 106 at the peak.
  for (std::size_t ctb = 0; ctb < 16; ++ctb) picture.edge_offset(ctb, 1);
  picture.at(5, 14) = 110;
  picture.filter();
  EXPECT_EQ(picture.at(5, 15), 102);
  EXPECT_EQ(picture.at(5, 16), 100);
  EXPECT_EQ(picture.at(5, 14), 106) << "a local maximum";
}

TEST(SampleAdaptiveOffset, SamplesTheLoopFiltersLeaveAloneKeepTheirValue) {
  SaoPicture picture;
  for (std::size_t ctb = 0; ctb < 16; ++ctb) picture.edge_offset(ctb, 0);
  picture.maps.loop_filter_bypass[0] = 1;  // the 8 × 8 block at the origin
  picture.at(5, 5) = 90;
  picture.at(8, 5) = 90;
  // (7, 5) would fall to 97 beside the dip at (8, 5), but it lies in the bypassed block. (8, 5),
  // outside the block, still reads (7, 5) as a neighbour and becomes 95.
  picture.filter();
  EXPECT_EQ(picture.at(5, 5), 90);
  EXPECT_EQ(picture.at(7, 5), 100) << "in the block: left alone";
  EXPECT_EQ(picture.at(8, 5), 95) << "beside the block: filtered";
  EXPECT_EQ(picture.at(9, 5), 97);
}

}  // namespace
}  // namespace quib::hevc::sample_adaptive_offset_test
