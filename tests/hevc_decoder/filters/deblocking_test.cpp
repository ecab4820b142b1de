#include "hevc_decoder/filters/deblocking.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::deblocking_test {
namespace {

using Row = std::array<int, 8>;  // p3 p2 p1 p0 | q0 q1 q2 q3 across a vertical edge

struct LumaCase {
  std::string name;
  unsigned bit_depth;
  std::int32_t qp, beta_offset, tc_offset;
  std::uint8_t bs0, bs1;
  bool p_bypass;
  Row before, after;  // every line of the segment starts as `before`
};

// Expected rows worked out by hand from the decision and filter equations.
const std::vector<LumaCase> kLumaCases = {
    // β 36, tC 5: flat sides, a step of 10 below (5 tC + 1) / 2.
    {"Strong", 8, 37, 0, 0, 2, 2, false, {60, 60, 60, 60, 70, 70, 70, 70}, {60, 61, 63, 64, 66, 68, 69, 70}},
    // A step of 20: normal filter, Δ 8 clipped to tC, p1 and q1 moved by tC / 2.
    {"NormalBothSides", 8, 37, 0, 0, 2, 2, false, {60, 60, 60, 60, 80, 80, 80, 80}, {60, 60, 62, 65, 75, 78, 80, 80}},
    {"NormalPBypassed", 8, 37, 0, 0, 2, 2, true, {60, 60, 60, 60, 80, 80, 80, 80}, {60, 60, 60, 60, 75, 78, 80, 80}},
    // Texture on the Q side: dq0 + dq3 = 16 is not below (β + β / 2) >> 3 = 6, so q1 stays.
    {"NormalWithoutDEq", 8, 37, 0, 0, 2, 2, false, {60, 60, 60, 60, 80, 84, 80, 84}, {60, 60, 62, 65, 75, 84, 80, 84}},
    // d = 200 ≥ β: left alone.
    {"ActivityAboveBeta", 8, 37, 0, 0, 2, 2, false, {0, 50, 0, 50, 60, 60, 60, 60}, {0, 50, 0, 50, 60, 60, 60, 60}},
    // Offsets past the tables' ends use β′[51] = 64 and tC′[53] = 24.
    {"TableEnds", 8, 50, 12, 12, 2, 2, false, {60, 60, 60, 60, 80, 80, 80, 80}, {60, 63, 65, 68, 73, 75, 78, 80}},
    // bS 1 lowers Q by 2: tC′[37] = 4 keeps the strong filter off for a step of 12.
    {"BoundaryStrengthOne", 8, 37, 0, 0, 1, 1, false, {60, 60, 60, 60, 72, 72, 72, 72}, {60, 60, 62, 64, 68, 70, 72, 72}},
    // β and tC scale by 4 and 16: the step is strong-filtered only with the scaled tC.
    {"Strong10Bit", 10, 37, 0, 0, 2, 2, false, {240, 240, 240, 240, 280, 280, 280, 280},
     {240, 245, 250, 255, 265, 270, 275, 280}},
    {"Strong12Bit", 12, 37, 0, 0, 2, 2, false, {960, 960, 960, 960, 1120, 1120, 1120, 1120},
     {960, 980, 1000, 1020, 1060, 1080, 1100, 1120}},
};

template <typename Sample>
std::vector<Sample> lines_of(const Row& row) {
  std::vector<Sample> plane;
  for (int line = 0; line < 8; ++line)
    for (int v : row) plane.push_back(static_cast<Sample>(v));
  return plane;
}

template <typename Sample>
void expect_luma_case(const LumaCase& c) {
  std::vector<Sample> plane = lines_of<Sample>(c.before);
  LumaEdge edge{4, 1, 8, c.qp, {c.bs0, c.bs1}, c.beta_offset, c.tc_offset, c.p_bypass, false};
  filter_luma_edge(plane.data(), edge, c.bit_depth);
  EXPECT_EQ(plane, lines_of<Sample>(c.after));
}

TEST(DeblockingLumaEdge, FiltersAsWorkedOutByHand) {
  for (const LumaCase& c : kLumaCases) {
    SCOPED_TRACE(c.name);
    if (c.bit_depth == 8) {
      expect_luma_case<std::uint8_t>(c);
    } else {
      expect_luma_case<std::uint16_t>(c);
    }
  }
}

TEST(DeblockingLumaEdge, HalvesFollowTheirOwnStrengthAndHorizontalEdgesStepByRows) {
  // A horizontal edge in an 8-wide plane: q0 on row 4, columns 0..3 with bS 2, 4..7 with bS 0.
  std::vector<std::uint8_t> plane(64);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) plane[y * 8 + x] = y < 4 ? 60 : 80;
  LumaEdge edge{32, 8, 1, 37, {2, 0}, 0, 0, false, false};
  filter_luma_edge(plane.data(), edge, 8);
  const std::array<int, 8> filtered = {60, 60, 62, 65, 75, 78, 80, 80};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int expected = x < 4 ? filtered[y] : (y < 4 ? 60 : 80);
      EXPECT_EQ(plane[y * 8 + x], expected) << "at " << x << "," << y;
    }
  }
}

struct ChromaCase {
  std::string name;
  std::int32_t qp, qp_offset, tc_offset;
  bool q_bypass;
  std::array<int, 4> after;  // from 60 60 | 80 80
};

TEST(DeblockingChromaEdge, FiltersAsWorkedOutByHand) {
  const std::vector<ChromaCase> cases = {
      // qPi 37 → QpC 34, tC′[36] = 4.
      {"TableQpC", 37, 0, 0, false, {60, 64, 76, 80}},
      {"QBypassed", 37, 0, 0, true, {60, 64, 80, 80}},
      // qPi 63 → Min(qPi, 57) − 6 = 51; with tC offset −12, tC′[41] = 6.
      {"QpiAboveTable", 51, 12, -12, false, {60, 66, 74, 80}},
      // qPi 20 + offset −12 → 8; Q 10 has tC 0.
      {"NoFilterAtLowQp", 20, -12, 0, false, {60, 60, 80, 80}},
  };
  for (const ChromaCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> plane;
    for (int line = 0; line < 4; ++line) plane.insert(plane.end(), {60, 60, 80, 80});
    ChromaEdge edge{2, 1, 4, c.qp, c.tc_offset, false, c.q_bypass};
    filter_chroma_edge(plane.data(), edge, c.qp_offset, 8);
    for (int line = 0; line < 4; ++line)
      EXPECT_EQ((std::array<int, 4>{plane[line * 4], plane[line * 4 + 1], plane[line * 4 + 2], plane[line * 4 + 3]}),
                c.after);
  }
}

// A 32 × 16 picture of two 16 × 16 CTBs, luma 60 left of x = 16 and 80 from it on, the
// CTB boundary recorded with bS 2 and QpY 37 everywhere: which settings decide the edge.
struct EdgeSettingsCase {
  std::string name;
  std::uint32_t slice_of_ctb1, tile_of_ctb1;
  bool across_slices_ctb0, across_slices_ctb1, across_tiles;
  CtbDeblocking ctb0, ctb1;
  bool bypass_ctb0;
  std::array<int, 4> row;  // samples 14 to 17 after filtering
};

TEST(DeblockPicture, TheSliceHoldingQ0DecidesTheEdge) {
  const CtbDeblocking on{false, 0, 0};
  const CtbDeblocking off{true, 0, 0};
  const std::array<int, 4> filtered = {62, 65, 75, 78};  // as NormalBothSides
  const std::array<int, 4> untouched = {60, 60, 80, 80};
  const std::vector<EdgeSettingsCase> cases = {
      {"OneSlice", 0, 0, true, true, true, on, on, false, filtered},
      {"PSliceDisabled", 1, 0, false, true, true, off, on, false, filtered},
      {"QSliceDisabled", 1, 0, true, true, true, on, off, false, untouched},
      {"QSliceNotAcrossSlices", 1, 0, true, false, true, on, on, false, untouched},
      {"PSliceNotAcrossSlices", 1, 0, false, true, true, on, on, false, filtered},
      {"TilesFilteredAcross", 0, 1, true, true, true, on, on, false, filtered},
      {"TilesNotFilteredAcross", 0, 1, true, true, false, on, on, false, untouched},
      // tC offset 6 of the Q slice: tC′[45] = 10 makes the step of 20 strong-filtered.
      {"QSliceOffsets", 1, 0, true, true, true, {false, 0, -3}, {false, 0, 3}, false, {65, 68, 73, 75}},
      {"PSideLeftAlone", 0, 0, true, true, true, on, on, true, {60, 60, 75, 78}},
  };
  for (const EdgeSettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sps sps = test::parsed_sps(test::sps_with([](test::SpsFields& f) {
      f.pic_width = 32;
      f.pic_height = 16;
    }));
    Pps pps;
    pps.loop_filter_across_tiles_enabled_flag = c.across_tiles;
    CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(sps);
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 32; ++x) maps.y_plane[y * maps.luma_stride + x] = x < 16 ? 60 : 80;
    std::fill(maps.qp_y.begin(), maps.qp_y.end(), 37);
    for (std::uint32_t y = 0; y < 16; y += 4) maps.vertical_edges[(y / 4) * maps.block_stride + 4] = 2;
    maps.slice_addr = {0, c.slice_of_ctb1};
    maps.tile_id = {0, c.tile_of_ctb1};
    maps.loop_filter_across_slices = {c.across_slices_ctb0, c.across_slices_ctb1};
    maps.deblocking = {c.ctb0, c.ctb1};
    for (std::uint32_t y = 0; y < 2 && c.bypass_ctb0; ++y)
      for (std::uint32_t x = 0; x < 2; ++x) maps.loop_filter_bypass[y * maps.min_cb_stride + x] = 1;
    deblock_band(maps, sps, pps, 0, 16);
    for (std::uint32_t y = 0; y < 16; ++y) {
      const std::uint8_t* row = maps.y_plane.data() + y * maps.luma_stride + 14;
      EXPECT_EQ((std::array<int, 4>{row[0], row[1], row[2], row[3]}), c.row) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace quib::hevc::deblocking_test
