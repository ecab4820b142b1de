/*
 * Applies sample adaptive offset to a picture one CTB row at a time. For each component that some
 * CTB of the row uses, SaoRows::filter_row builds a ComponentBand for the row's lines, copies
 * those lines plus one above and one below into copy_, replaces the top line with the pre-filter
 * line kept in above_ and saves the band's own last line for the next row. filter_component_band
 * then applies band or edge offset per CTB, reading only the copy and writing the plane. Edge
 * offsets consult neighbourhood to see which surrounding CTBs may lend samples, and kept_samples
 * masks samples that must keep their value. Because above_ carries over between calls, rows must
 * be filtered in order with one SaoRows object.
 */
#include "hevc_decoder/filters/sample_adaptive_offset.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quib::hevc {
namespace {

// Neighbour offsets (dx, dy) of a and b for each sao_eo_class.
constexpr std::array<std::array<int, 4>, 4> kEdgeNeighbours = {{
    {-1, 0, 1, 0},
    {0, -1, 0, 1},
    {-1, -1, 1, 1},
    {1, -1, -1, 1},
}};

// edgeIdx 2 + Sign(s − a) + Sign(s − b) mapped to the offset entry.
constexpr std::array<int, 5> kEdgeEntry = {1, 2, 0, 3, 4};

// Returns -1, 0 or 1.
constexpr int sign(int value) { return (value > 0) - (value < 0); }

// One component plane with the band being filtered and its pre-filter copy.
template <typename Sample>
struct ComponentBand {
  Sample* plane;
  std::uint64_t stride;
  std::uint32_t width, height;  // of the component
  // Chroma uses shift 1 in both directions, so chroma is treated as half the luma width and
  // height.
  unsigned shift;                // 0 for luma, 1 for chroma (luma position = sample << shift)
  unsigned bit_depth;
  std::uint32_t y0, y1;          // the band's rows
  // Copy row 0 holds line y0 − 1 and the last copy row holds line y1.
  const std::vector<Sample>* copy;  // rows y0 − 1 to y1, stride `stride`

  // Maps picture row y to copy row y − y0 + 1; x indexes the copied row directly.
  Sample before(std::int64_t x, std::int64_t y) const { return (*copy)[(y - y0 + 1) * stride + x]; }
};

// Which of the 3 × 3 CTBs around a CTB may lend samples to its edge offsets.
struct CtbNeighbourhood {
  // Indexed [dy + 1][dx + 1]; the centre entry always ends up true since a CTB shares its own
  // slice and tile.
  std::array<std::array<bool, 3>, 3> usable{};
};

template <typename Sample>
CtbNeighbourhood neighbourhood(const CodingMaps<Sample>& maps, const Pps& pps, const CtbScanTables& scan,
                               std::uint32_t rx, std::uint32_t ry, std::uint32_t rows) {
  CtbNeighbourhood result;
  const std::size_t current = ry * maps.width_in_ctbs + rx;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      std::int64_t nx = std::int64_t{rx} + dx, ny = std::int64_t{ry} + dy;
      // ny is checked against the row count derived from the SAO parameter array, nx against the
      // picture width in CTBs.
      bool inside = nx >= 0 && ny >= 0 && nx < static_cast<std::int64_t>(maps.width_in_ctbs) && ny < rows;
      bool usable = inside;
      if (inside) {
        std::size_t other = static_cast<std::size_t>(ny) * maps.width_in_ctbs + static_cast<std::size_t>(nx);
        if (maps.slice_addr[other] != maps.slice_addr[current]) {
          // Across a slice boundary, the slice flag of whichever CTB comes later in tile scan
          // order decides.
          std::size_t later = scan.CtbAddrRsToTs[other] > scan.CtbAddrRsToTs[current] ? other : current;
          usable = maps.loop_filter_across_slices[later] != 0;
        }
        // A tile boundary blocks the neighbour whenever the PPS disables filtering across tiles,
        // whatever the slice flag said.
        if (!pps.loop_filter_across_tiles_enabled_flag && maps.tile_id[other] != maps.tile_id[current]) usable = false;
      }
      result.usable[dy + 1][dx + 1] = usable;
    }
  }
  return result;
}

struct CtbRegion {
  std::uint32_t x0, y0, x1, y1;  // component samples, [x0, x1) × [y0, y1)
};

template <typename Sample>
bool leave_alone(const CodingMaps<Sample>& maps, const ComponentBand<Sample>& band, std::uint32_t x, std::uint32_t y) {
  // Chroma positions are doubled to find the covering luma minimum coding block.
  std::uint32_t lx = x << band.shift, ly = y << band.shift;
  return maps.loop_filter_bypass[(ly >> maps.min_cb_log2) * maps.min_cb_stride + (lx >> maps.min_cb_log2)] != 0;
}

template <typename Sample>
bool region_has_bypass(const CodingMaps<Sample>& maps, const ComponentBand<Sample>& band, const CtbRegion& r) {
  // One minimum coding block in component samples, e.g. min_cb_log2 3 gives 8 luma or 4 chroma
  // samples.
  const std::uint32_t step = (1u << maps.min_cb_log2) >> band.shift;
  // One sample per minimum coding block is enough because bypass is recorded per such block and
  // the region starts on that grid.
  for (std::uint32_t y = r.y0; y < r.y1; y += step)
    for (std::uint32_t x = r.x0; x < r.x1; x += step)
      if (leave_alone(maps, band, x, y)) return true;
  return false;
}

template <typename Sample>
void band_offset(ComponentBand<Sample>& band, const CtbRegion& r, const SaoParams& params, unsigned c,
                 const std::vector<bool>& keep) {
  // 32 bands, all zero except the four consecutive bands starting at sao_band_position.
  std::array<int, 32> table{};
  // Band indices wrap modulo 32; e.g. position 30 fills bands 30, 31, 0 and 1 with offsets 1 to 4.
  for (int k = 0; k < 4; ++k) table[(params.sao_band_position[c] + k) & 31] = params.SaoOffsetVal[c][k + 1];
  const int max = (1 << band.bit_depth) - 1;
  // The band is the sample's top 5 bits; e.g. at 8 bits the shift is 3 and sample 200 falls in
  // band 25.
  const unsigned band_shift = band.bit_depth - 5;
  const std::uint32_t width = r.x1 - r.x0;
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      if (!keep.empty() && keep[(y - r.y0) * width + (x - r.x0)]) continue;
      // The pre-filter value is read from the copy, so samples already changed in this band never
      // feed later ones.
      int s = band.before(x, y);
      band.plane[y * band.stride + x] = static_cast<Sample>(std::clamp(s + table[(s >> band_shift) & 31], 0, max));
    }
  }
}

template <typename Sample>
void edge_offset(ComponentBand<Sample>& band, const CtbRegion& r, const SaoParams& params, unsigned c,
                 const CtbNeighbourhood& around, const std::vector<bool>& keep) {
  // sao_eo_class picks the direction of neighbours a and b.
  const auto& n = kEdgeNeighbours[params.sao_eo_class[c]];
  const int max = (1 << band.bit_depth) - 1;
  const std::uint32_t width = r.x1 - r.x0;
  // Whether the sample at (x, y) may be read: inside the picture, in a usable CTB.
  auto readable = [&](std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= band.width || y >= band.height) return false;
    // Classifies a position into the 3 × 3 CTB neighbourhood: left, inside or right of the region,
    // and likewise above, inside or below.
    int dx = x < r.x0 ? 0 : x >= r.x1 ? 2 : 1;
    int dy = y < r.y0 ? 0 : y >= r.y1 ? 2 : 1;
    return around.usable[dy][dx];
  };
  for (std::uint32_t y = r.y0; y < r.y1; ++y) {
    // Only samples on the region's border can have a neighbour outside it, so only they need the
    // readability check.
    const bool edge_row = y == r.y0 || y + 1 == r.y1;
    for (std::uint32_t x = r.x0; x < r.x1; ++x) {
      if (!keep.empty() && keep[(y - r.y0) * width + (x - r.x0)]) continue;
      std::int64_t ax = std::int64_t{x} + n[0], ay = std::int64_t{y} + n[1];
      std::int64_t bx = std::int64_t{x} + n[2], by = std::int64_t{y} + n[3];
      // A sample whose neighbour is outside the picture or in an unusable CTB is left unchanged.
      if ((edge_row || x == r.x0 || x + 1 == r.x1) && (!readable(ax, ay) || !readable(bx, by))) continue;
      int s = band.before(x, y);
      // A local maximum gives 2 + 1 + 1 = 4 and entry 4, a local minimum 0 and entry 1, and a
      // sample equal to both neighbours 2 and entry 0, whose offset the parser sets to 0.
      int entry = kEdgeEntry[2 + sign(s - band.before(ax, ay)) + sign(s - band.before(bx, by))];
      band.plane[y * band.stride + x] =
          static_cast<Sample>(std::clamp(s + params.SaoOffsetVal[c][entry], 0, max));
    }
  }
}

// The samples of a CTB region that the loop filters must leave alone, or nothing when
// the region has none.
template <typename Sample>
std::vector<bool> kept_samples(const CodingMaps<Sample>& maps, const ComponentBand<Sample>& band, const CtbRegion& r) {
  std::vector<bool> keep;
  // The cheap per-block scan avoids building a mask for the usual region with no bypassed samples.
  if (!region_has_bypass(maps, band, r)) return keep;
  // One flag per sample of the region, in row-major order.
  keep.resize(std::size_t{r.x1 - r.x0} * (r.y1 - r.y0));
  for (std::uint32_t y = r.y0; y < r.y1; ++y)
    for (std::uint32_t x = r.x0; x < r.x1; ++x) keep[(y - r.y0) * (r.x1 - r.x0) + (x - r.x0)] = leave_alone(maps, band, x, y);
  return keep;
}

template <typename Sample>
void filter_component_band(CodingMaps<Sample>& maps, const Pps& pps, const CtbScanTables& scan,
                           ComponentBand<Sample>& band, unsigned c, std::uint32_t ry) {
  // The CTB side in component samples, e.g. 64 luma or 32 chroma.
  const std::uint32_t ctb_size = (1u << maps.ctb_log2_size) >> band.shift;
  // The number of CTB rows is taken from the size of the SAO parameter array.
  const auto rows = static_cast<std::uint32_t>(maps.sao_params.size() / maps.width_in_ctbs);
  for (std::uint32_t rx = 0; rx < maps.width_in_ctbs; ++rx) {
    const SaoParams& params = maps.sao_params[ry * maps.width_in_ctbs + rx];
    // SaoTypeIdx 0 leaves this component of the CTB untouched.
    if (params.SaoTypeIdx[c] == 0) continue;
    // The rightmost CTB is clipped to the component width.
    CtbRegion r{rx * ctb_size, band.y0, std::min((rx + 1) * ctb_size, band.width), band.y1};
    std::vector<bool> keep = kept_samples(maps, band, r);
    // Type 1 is band offset; any other nonzero type is edge offset.
    if (params.SaoTypeIdx[c] == 1) {
      band_offset(band, r, params, c, keep);
    } else {
      edge_offset(band, r, params, c, neighbourhood(maps, pps, scan, rx, ry, rows), keep);
    }
  }
}

// Copies rows y0 − 1 to y1 of a plane (those outside it stay zero and are never read).
template <typename Sample>
void copy_band_rows(const ComponentBand<Sample>& band, std::vector<Sample>& copy) {
  // Band height plus two lines, zero-filled so lines outside the picture exist in the buffer.
  copy.assign((band.y1 - band.y0 + 2) * band.stride, 0);
  // At the top of the picture first is -1 and copy row 0 stays zero.
  std::int64_t first = std::int64_t{band.y0} - 1;
  std::int64_t last = std::min<std::int64_t>(band.y1, std::int64_t{band.height} - 1);
  for (std::int64_t y = std::max<std::int64_t>(first, 0); y <= last; ++y)
    std::copy_n(band.plane + y * band.stride, band.stride, copy.begin() + (y - first) * band.stride);
}

template <typename Sample>
bool row_uses_component(const CodingMaps<Sample>& maps, std::uint32_t ry, unsigned c) {
  const auto first = maps.sao_params.begin() + static_cast<std::ptrdiff_t>(ry * maps.width_in_ctbs);
  return std::any_of(first, first + maps.width_in_ctbs, [c](const SaoParams& p) { return p.SaoTypeIdx[c] != 0; });
}

}  // namespace

template <typename Sample>
void SaoRows<Sample>::filter_row(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, const CtbScanTables& scan,
                                 std::uint32_t ry) {
  // Components 0, 1 and 2 are luma, Cb and Cr.
  for (unsigned c = 0; c < 3; ++c) {
    std::vector<Sample>& above = above_[c];
    // With no CTB of this row using the component, the plane's lines for it stay unfiltered.
    if (!row_uses_component(maps, ry, c)) {
      // The next band finds this band's last line unchanged in the plane.
      above.clear();
      continue;
    }
    const unsigned shift = c == 0 ? 0 : 1;
    std::vector<Sample>& plane = c == 0 ? maps.y_plane : c == 1 ? maps.cb_plane : maps.cr_plane;
    const std::uint32_t ctb_size = (1u << maps.ctb_log2_size) >> shift;
    ComponentBand<Sample> band{plane.data(), c == 0 ? maps.luma_stride : maps.chroma_stride,
                               maps.width >> shift, maps.height >> shift, shift,
                               c == 0 ? sps.BitDepthY : sps.BitDepthC, 0, 0, &copy_};
    band.y0 = ry * ctb_size;
    // The last band is clipped to the component height.
    band.y1 = std::min(band.y0 + ctb_size, band.height);
    copy_band_rows(band, copy_);
    // The line above a band is taken before the previous band changes it.
    if (!above.empty()) std::copy(above.begin(), above.end(), copy_.begin());
    // Saves copy row y1 − y0, the band's last line y1 − 1, before filter_component_band writes it.
    above.assign(copy_.end() - 2 * static_cast<std::ptrdiff_t>(band.stride),
                 copy_.end() - static_cast<std::ptrdiff_t>(band.stride));
    filter_component_band(maps, pps, scan, band, c, ry);
  }
}

template <typename Sample>
void sao_filter_picture(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, const CtbScanTables& scan) {
  // A fresh SaoRows per picture, so no line from an earlier picture is taken as the line above the
  // first row.
  SaoRows<Sample> rows;
  for (std::uint32_t ry = 0; ry < ctb_rows(maps); ++ry) rows.filter_row(maps, sps, pps, scan, ry);
}

// Explicit instantiations for 8-bit and 16-bit samples, matching the extern declarations in the
// header.
template class SaoRows<std::uint8_t>;
template class SaoRows<std::uint16_t>;

template void sao_filter_picture<std::uint8_t>(CodingMaps<std::uint8_t>&, const Sps&, const Pps&, const CtbScanTables&);
template void sao_filter_picture<std::uint16_t>(CodingMaps<std::uint16_t>&, const Sps&, const Pps&,
                                                const CtbScanTables&);

}  // namespace quib::hevc
