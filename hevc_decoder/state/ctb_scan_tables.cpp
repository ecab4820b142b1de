/*
 * Derives the tile layout and CTB orders of a PPS for a given SPS. build_tile_tables first stores
 * each tile column width and row height in CTBs, either one tile for the whole picture, evenly
 * spread sizes, or explicit sizes with the last tile taking the remainder. build_ctb_scan_tables
 * must run after it. It turns those sizes into cumulative boundaries, finds the tile of every
 * raster address, and derives its tile-scan address, the inverse map and its tile index.
 */
#include "hevc_decoder/state/ctb_scan_tables.h"


namespace quib::hevc {
namespace {

// Floor differences spread any remainder over the later entries and always sum to extent, e.g.
// count 3 and extent 10 give 3, 3, 4.
std::vector<std::uint32_t> uniform_sizes(std::uint64_t count, std::uint32_t extent) {
  std::vector<std::uint32_t> sizes(count);
  for (std::uint64_t i = 0; i < count; ++i)
    sizes[i] = static_cast<std::uint32_t>(((i + 1) * extent) / count - (i * extent) / count);
  return sizes;
}

// Explicit sizes for all but the last, which takes the rest.
HevcResult<std::vector<std::uint32_t>> explicit_sizes(const std::vector<std::uint32_t>& sizes_minus1,
                                                      std::uint64_t count, std::uint32_t extent,
                                                      std::string_view too_large) {
  std::vector<std::uint32_t> sizes;
  std::uint64_t sum = 0;
  // Needs at least count − 1 entries in sizes_minus1; the running sum is 64-bit so large coded
  // values cannot wrap.
  for (std::uint64_t i = 0; i + 1 < count; ++i) {
    std::uint64_t size = std::uint64_t(sizes_minus1[i]) + 1;
    sum += size;
    sizes.push_back(static_cast<std::uint32_t>(size));
  }
  // The last tile needs at least one CTB, so explicit sizes reaching the extent fail, e.g. 4 + 6
  // of 10.
  if (sum >= extent) return hevc_fail(too_large);
  sizes.push_back(static_cast<std::uint32_t>(extent - sum));
  return sizes;
}

// colBd or rowBd: the first CTB of every tile column or row, and the extent at the end.
std::vector<std::uint32_t> boundaries(const std::vector<std::uint32_t>& sizes) {
  // Sizes 3, 3, 4 give bounds 0, 3, 6, 10.
  std::vector<std::uint32_t> bounds(sizes.size() + 1, 0);
  for (std::size_t i = 0; i < sizes.size(); ++i) bounds[i + 1] = bounds[i] + sizes[i];
  return bounds;
}

// The tile column (or row) holding CTB column (or row) x.
std::size_t tile_index(const std::vector<std::uint32_t>& bounds, std::uint32_t x) {
  std::size_t i = 0;
  while (x >= bounds[i + 1]) ++i;
  return i;
}

}  // namespace

HevcStatus build_tile_tables(Pps& pps, const Sps& sps) {
  require_hevc_invariant(sps.CtbSizeY != 0, "tile tables need an SPS with a CTB size");
  std::uint32_t width = pic_width_in_ctbs(sps);
  std::uint32_t height = pic_height_in_ctbs(sps);
  // Without tiles the picture is a single tile.
  if (!pps.tiles_enabled_flag) {
    pps.colWidth = {width};
    pps.rowHeight = {height};
    return {};
  }
  if (pps.num_tile_columns == 0 || pps.num_tile_rows == 0) return hevc_fail("num_tile_{columns,rows} == 0");
  if (pps.num_tile_columns > width) return hevc_fail("num_tile_columns exceeds pic_width_in_ctbs");
  if (pps.num_tile_rows > height) return hevc_fail("num_tile_rows exceeds pic_height_in_ctbs");
  if (pps.uniform_spacing_flag) {
    pps.colWidth = uniform_sizes(pps.num_tile_columns, width);
    pps.rowHeight = uniform_sizes(pps.num_tile_rows, height);
    return {};
  }
  auto columns = HEVC_TRY(
      explicit_sizes(pps.column_width_minus1, pps.num_tile_columns, width, "tile column widths sum too large"));
  auto rows =
      HEVC_TRY(explicit_sizes(pps.row_height_minus1, pps.num_tile_rows, height, "tile row heights sum too large"));
  pps.colWidth = std::move(columns);
  pps.rowHeight = std::move(rows);
  return {};
}

CtbScanTables build_ctb_scan_tables(const Pps& pps, const Sps& sps) {
  std::uint32_t width = pic_width_in_ctbs(sps);
  std::uint32_t size = pic_size_in_ctbs(sps);
  auto col_bd = boundaries(pps.colWidth);
  auto row_bd = boundaries(pps.rowHeight);
  CtbScanTables tables;
  tables.CtbAddrRsToTs.resize(size);
  tables.CtbAddrTsToRs.resize(size);
  tables.TileId.resize(size);
  for (std::uint32_t rs = 0; rs < size; ++rs) {
    std::uint32_t x = rs % width;
    std::uint32_t y = rs / width;
    std::size_t tile_x = tile_index(col_bd, x);
    std::size_t tile_y = tile_index(row_bd, y);
    // Whole tile rows above, whole tiles to the left in this tile row, then the CTB's
    // place inside its own tile.
    std::uint32_t ts = width * row_bd[tile_y] + pps.rowHeight[tile_y] * col_bd[tile_x] +
                       (y - row_bd[tile_y]) * pps.colWidth[tile_x] + x - col_bd[tile_x];
    // Example with a width of 10, column widths 3, 3, 4 and a first row height of 2: x = 4, y = 1
    // lies in tile (1, 0). Its address is ts = 0 + 2 × 3 + 1 × 3 + 1 = 10, after the six CTBs of
    // tile 0 and CTBs 6 to 9 of tile 1.
    tables.CtbAddrRsToTs[rs] = ts;
    // ts is a permutation of 0..size − 1, so every entry of the inverse is written.
    tables.CtbAddrTsToRs[ts] = rs;
    // Tiles are numbered row-major, e.g. tile (1, 0) is 1 and tile (0, 1) is 3 with three columns.
    tables.TileId[rs] = static_cast<std::uint32_t>(tile_y * pps.colWidth.size() + tile_x);
  }
  return tables;
}

}  // namespace quib::hevc
