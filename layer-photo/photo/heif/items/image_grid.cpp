/*
 * Reads a grid item's payload and places decoded tiles into the output image in row-major order.
 * Every tile must match the first tile's shape and keep chroma samples aligned at tile seams. At
 * that size, the tiles must cover the output with only the last column and row clipped at the
 * right and bottom. copy_placed_tile copies pixels already placed at one index to another when the
 * clipped target fits within the source.
 */
#include "layer-photo/photo/heif/items/image_grid.h"

#include <algorithm>

#include "layer-photo/photo/heif/box/box_fields.h"

namespace quib {
namespace {

Result<std::uint32_t> read_grid_size(ByteReader& reader, bool wide) {
  if (wide) return reader.u32_be();
  return TRY(reader.u16_be());
}

bool chroma_aligned(const ImageGrid& grid, const YuvImage& tile) {
  const bool halves_width = tile.chroma_layout == ChromaLayout::Yuv420 || tile.chroma_layout == ChromaLayout::Yuv422;
  // With more than one column, 4:2:0 and 4:2:2 tiles of odd width would split a chroma sample at
  // the seam, so width 3 is refused for 2 columns.
  if (grid.columns > 1 && halves_width && tile.width % 2 != 0) return false;
  return !(grid.rows > 1 && tile.chroma_layout == ChromaLayout::Yuv420 && tile.height % 2 != 0);
}

// tile × (count − 1) < whole ≤ tile × count.
bool covers(std::uint64_t tile, std::uint64_t count, std::uint64_t whole) {
  // Tiles 512 wide across 3 columns cover widths 1025 through 1536; a width of 1024 would leave a
  // whole column empty.
  return tile * (count - 1) < whole && whole <= tile * count;
}

}  // namespace

GridTileShape grid_tile_shape(const YuvImage& tile) {
  return {.code_points = tile.code_points,
          .width = tile.width,
          .height = tile.height,
          .chroma_layout = tile.chroma_layout,
          .bit_depth = tile.bit_depth,
          .chroma_sample_position = tile.chroma_sample_position};
}

Result<ImageGrid> parse_image_grid(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  if (TRY(reader.u8()) != 0) return fail(kUnsupportedAvifGridVersion);
  const std::uint8_t flags = TRY(reader.u8());
  if (flags > 1) return fail(kInvalidAvifGridFlags);
  ImageGrid grid;
  // Rows and columns are stored minus one, so each ranges from 1 to 256.
  grid.rows = TRY(reader.u8()) + 1u;
  grid.columns = TRY(reader.u8()) + 1u;
  // A flag value of 1 selects 32-bit output sizes; otherwise they are 16-bit.
  grid.output_width = TRY(read_grid_size(reader, flags == 1));
  grid.output_height = TRY(read_grid_size(reader, flags == 1));
  TRY(expect_end(reader));
  return grid;
}

GridTileArea grid_tile_area(const ImageGrid& grid, std::uint64_t index, const GridTileShape& tile,
                            const YuvImage& image) {
  const std::uint32_t x = static_cast<std::uint32_t>(index % grid.columns) * tile.width;
  const std::uint32_t y = static_cast<std::uint32_t>(index / grid.columns) * tile.height;
  // The last column and row are clipped to the image: a 512-wide tile at x 1024 in a 1100-wide
  // image keeps 76 columns.
  return {x, y, std::min(image.width - x, tile.width), std::min(image.height - y, tile.height)};
}

Status place_grid_tile(const ImageGrid& grid, std::uint64_t index, const YuvImage& tile,
                       const GridTileShape& first_tile, YuvImage& image, const CancelFlag& cancel) {
  if (grid_tile_shape(tile) != first_tile) return fail(kInconsistentAvifGridTiles);
  if (!chroma_aligned(grid, tile)) return fail(kAvifGridTileChromaAlignment);
  if (!covers(tile.width, grid.columns, image.width) || !covers(tile.height, grid.rows, image.height)) {
    return fail(kAvifGridTilesDoNotCover);
  }
  const GridTileArea area = grid_tile_area(grid, index, first_tile, image);
  for (std::uint32_t y = 0; y < area.height; ++y) {
    TRY(check_cancelled(cancel));
    const std::span<const YuvPixel> source = tile.row(y).first(area.width);
    std::copy(source.begin(), source.end(), image.row(area.y + y).begin() + area.x);
  }
  return {};
}

Result<bool> copy_placed_tile(const ImageGrid& grid, std::uint64_t from, std::uint64_t to,
                              const GridTileShape& tile, YuvImage& image, const CancelFlag& cancel) {
  const GridTileArea source = grid_tile_area(grid, from, tile, image);
  const GridTileArea target = grid_tile_area(grid, to, tile, image);
  // A source clipped narrower or shorter than the target cannot supply it, so the caller gets
  // false and nothing is copied.
  if (target.width > source.width || target.height > source.height) return false;
  for (std::uint32_t y = 0; y < target.height; ++y) {
    TRY(check_cancelled(cancel));
    const std::span<const YuvPixel> row = image.row(source.y + y).subspan(source.x, target.width);
    std::copy(row.begin(), row.end(), image.row(target.y + y).begin() + target.x);
  }
  return true;
}

}  // namespace quib
