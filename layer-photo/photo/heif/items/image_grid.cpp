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
  if (grid.columns > 1 && halves_width && tile.width % 2 != 0) return false;
  return !(grid.rows > 1 && tile.chroma_layout == ChromaLayout::Yuv420 && tile.height % 2 != 0);
}

// tile × (count − 1) < whole ≤ tile × count.
bool covers(std::uint64_t tile, std::uint64_t count, std::uint64_t whole) {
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
  grid.rows = TRY(reader.u8()) + 1u;
  grid.columns = TRY(reader.u8()) + 1u;
  grid.output_width = TRY(read_grid_size(reader, flags == 1));
  grid.output_height = TRY(read_grid_size(reader, flags == 1));
  TRY(expect_end(reader));
  return grid;
}

Status place_grid_tile(const ImageGrid& grid, std::uint64_t index, const YuvImage& tile,
                       const GridTileShape& first_tile, YuvImage& image, const CancelFlag& cancel) {
  if (grid_tile_shape(tile) != first_tile) return fail(kInconsistentAvifGridTiles);
  if (!chroma_aligned(grid, tile)) return fail(kAvifGridTileChromaAlignment);
  if (!covers(tile.width, grid.columns, image.width) || !covers(tile.height, grid.rows, image.height)) {
    return fail(kAvifGridTilesDoNotCover);
  }
  const std::uint32_t x0 = static_cast<std::uint32_t>(index % grid.columns) * tile.width;
  const std::uint32_t y0 = static_cast<std::uint32_t>(index / grid.columns) * tile.height;
  const std::uint32_t copied_width = std::min(image.width - x0, tile.width);
  const std::uint32_t copied_height = std::min(image.height - y0, tile.height);
  for (std::uint32_t y = 0; y < copied_height; ++y) {
    TRY(check_cancelled(cancel));
    const std::span<const YuvPixel> source = tile.row(y).first(copied_width);
    std::copy(source.begin(), source.end(), image.row(y0 + y).begin() + x0);
  }
  return {};
}

}  // namespace quib
