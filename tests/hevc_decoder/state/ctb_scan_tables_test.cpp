/*
 * Tests build_tile_tables and build_ctb_scan_tables. build_tile_tables fills colWidth and
 * rowHeight in a Pps from its tile syntax and the SPS CTB grid. build_ctb_scan_tables derives from
 * those widths and heights the raster-to-tile-scan permutation, its inverse and a tile id for each
 * CTB. The scan_tables helper runs the two in that order. Errors leave the widths and heights
 * empty.
 */
#include "hevc_decoder/state/ctb_scan_tables.h"

#include <gtest/gtest.h>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::ctb_scan_tables_test {
namespace {

using namespace test;
using Sizes = std::vector<std::uint32_t>;

// An SPS of 16 × 16 CTBs, `columns` by `rows` of them.
Sps ctb_grid(std::uint32_t columns, std::uint32_t rows) {
  return parsed_sps(sps_with([=](SpsFields& f) {
    f.pic_width = columns * 16;
    f.pic_height = rows * 16;
  }));
}

Pps tiled(std::uint32_t columns_minus1, std::uint32_t rows_minus1, bool uniform = true, Sizes widths = {},
          Sizes heights = {}) {
  return parsed_pps(pps_with([&](PpsFields& f) {
    f.tiles = TileFields{columns_minus1, rows_minus1, uniform, widths, heights, true};
  }));
}

TEST(TileTables, UniformSpacing) {
  // A uniform split of 10 columns into 3 uses (i + 1) × 10 / 3 − i × 10 / 3, giving 3, 3 and 4.
  // Splitting 3 rows into 2 gives 1 and 2.
  Pps pps = tiled(2, 1);
  ASSERT_TRUE(build_tile_tables(pps, ctb_grid(10, 3)).has_value());
  EXPECT_EQ(pps.colWidth, (Sizes{3, 3, 4}));
  EXPECT_EQ(pps.rowHeight, (Sizes{1, 2}));
}

TEST(TileTables, ExplicitSpacingLeavesTheRestToTheLastTile) {
  // Explicit widths minus1 of {1, 4} give 2 and 5, leaving 10 − 7 = 3 for the last column. A
  // height of 0 gives 1, leaving 2 for the last row.
  Pps pps = tiled(2, 1, false, {1, 4}, {0});
  ASSERT_TRUE(build_tile_tables(pps, ctb_grid(10, 3)).has_value());
  EXPECT_EQ(pps.colWidth, (Sizes{2, 5, 3}));
  EXPECT_EQ(pps.rowHeight, (Sizes{1, 2}));
}

TEST(TileTables, WithoutTilesOneTileCoversThePicture) {
  Pps pps = parsed_pps({});
  ASSERT_TRUE(build_tile_tables(pps, ctb_grid(7, 5)).has_value());
  EXPECT_EQ(pps.colWidth, Sizes{7});
  EXPECT_EQ(pps.rowHeight, Sizes{5});
}

TEST(TileTables, Errors) {
  struct Case {
    std::string name;
    Pps pps;
    std::string text;
  };
  // The zero counts are forced into the parsed PPS, since the syntax codes only minus1 values.
  Pps no_columns = tiled(1, 0);
  no_columns.num_tile_columns = 0;
  Pps no_rows = tiled(0, 1);
  no_rows.num_tile_rows = 0;
  // Against the 10 × 3 grid, 11 columns, 4 rows, widths of 5 + 6 = 11 and a row height of 8 each
  // exceed the picture.
  std::vector<Case> cases = {
      {"NoColumns", no_columns, "invalid syntax: num_tile_{columns,rows} == 0"},
      {"NoRows", no_rows, "invalid syntax: num_tile_{columns,rows} == 0"},
      {"MoreColumnsThanCtbs", tiled(10, 0), "invalid syntax: num_tile_columns exceeds pic_width_in_ctbs"},
      {"MoreRowsThanCtbs", tiled(0, 3), "invalid syntax: num_tile_rows exceeds pic_height_in_ctbs"},
      {"ColumnWidthsFillThePicture", tiled(2, 0, false, {4, 5}, {}), "invalid syntax: tile column widths sum too large"},
      {"RowHeightsBeyondThePicture", tiled(0, 1, false, {}, {7}), "invalid syntax: tile row heights sum too large"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto status = build_tile_tables(c.pps, ctb_grid(10, 3));
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(hevc_error_text(status.error()), c.text);
    EXPECT_EQ(status.error().kind, HevcErrorKind::InvalidSyntax);
    EXPECT_TRUE(c.pps.colWidth.empty() && c.pps.rowHeight.empty()) << "nothing stored";
  }
}

// Takes the Pps by value, so build_tile_tables fills a copy.
CtbScanTables scan_tables(Pps pps, const Sps& sps) {
  EXPECT_TRUE(build_tile_tables(pps, sps).has_value());
  return build_ctb_scan_tables(pps, sps);
}

TEST(CtbScanTables, TwoTileColumns) {
  // 4 × 2 CTBs in two tiles of 2 columns: tile 0 holds raster 0, 1, 4, 5.
  CtbScanTables tables = scan_tables(tiled(1, 0), ctb_grid(4, 2));
  // In tile scan the CTBs of tile 0 (raster 0, 1, 4, 5) come first, then those of tile 1. This
  // permutation is its own inverse.
  EXPECT_EQ(tables.CtbAddrRsToTs, (Sizes{0, 1, 4, 5, 2, 3, 6, 7}));
  EXPECT_EQ(tables.CtbAddrTsToRs, (Sizes{0, 1, 4, 5, 2, 3, 6, 7}));
  EXPECT_EQ(tables.TileId, (Sizes{0, 0, 1, 1, 0, 0, 1, 1}));
}

TEST(CtbScanTables, WithoutTilesTileScanIsRasterScan) {
  CtbScanTables tables = scan_tables(parsed_pps({}), ctb_grid(5, 3));
  for (std::uint32_t a = 0; a < 15; ++a) {
    EXPECT_EQ(tables.CtbAddrRsToTs[a], a);
    EXPECT_EQ(tables.TileId[a], 0u);
  }
}

TEST(CtbScanTables, InversePermutationsAndOneIdPerTile) {
  const std::uint32_t columns = 10, rows = 7;
  Pps pps = tiled(2, 2, false, {1, 4}, {2, 0});  // columns 2, 5, 3; rows 3, 1, 3
  CtbScanTables tables = scan_tables(pps, ctb_grid(columns, rows));
  ASSERT_EQ(tables.CtbAddrRsToTs.size(), columns * rows);
  // Tile boundaries in CTBs, the running sums of the widths and heights.
  const Sizes col_bd = {0, 2, 7, 10}, row_bd = {0, 3, 4, 7};
  std::uint32_t previous_tile = 0;
  for (std::uint32_t ts = 0; ts < columns * rows; ++ts) {
    std::uint32_t rs = tables.CtbAddrTsToRs[ts];
    // Each tile-scan address must map back to itself through the raster-to-tile table.
    EXPECT_EQ(tables.CtbAddrRsToTs[rs], ts);
    std::uint32_t tile = tables.TileId[rs];
    EXPECT_GE(tile, previous_tile) << "tiles are scanned one after another";
    previous_tile = tile;
    std::uint32_t x = rs % columns, y = rs / columns;
    std::uint32_t tile_x = 0, tile_y = 0;
    while (x >= col_bd[tile_x + 1]) ++tile_x;
    while (y >= row_bd[tile_y + 1]) ++tile_y;
    // Tile ids run row by row over the 3 × 3 tiles.
    EXPECT_EQ(tile, tile_y * 3 + tile_x) << "CTB " << x << ", " << y;
  }
}

}  // namespace
}  // namespace quib::hevc::ctb_scan_tables_test
