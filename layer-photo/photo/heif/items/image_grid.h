#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kUnsupportedAvifGridVersion[] = "Unsupported AVIF grid version";
inline constexpr char kInvalidAvifGridFlags[] = "Invalid AVIF grid flags";
inline constexpr char kAvifGridDisagreesWithExtent[] = "AVIF grid disagrees with its spatial extent";
inline constexpr char kAvifGridTileCountMismatch[] = "AVIF grid tile count mismatch";
inline constexpr char kAvifGridOverBudget[] = "AVIF grid exceeds the codec budget";
inline constexpr char kUnsupportedAvifGridTileTransformation[] = "Unsupported AVIF grid tile transformation";
inline constexpr char kInconsistentAvifGridTiles[] = "Inconsistent AVIF grid tile representation";
inline constexpr char kAvifGridTileChromaAlignment[] = "AVIF grid tile chroma alignment mismatch";
inline constexpr char kAvifGridTilesDoNotCover[] = "AVIF grid tiles do not cover its extent";
inline constexpr char kAvifGridPrecisionMismatch[] = "AVIF grid precision mismatch";

// The most bytes an ImageGrid payload has.
inline constexpr std::uint64_t kMaxImageGridBytes = 12;

// An ImageGrid payload: tiles in rows × columns, and the size of the assembled image.
struct ImageGrid {
  std::uint32_t rows = 0;
  std::uint32_t columns = 0;
  std::uint32_t output_width = 0;
  std::uint32_t output_height = 0;
};

// What every tile of one grid shares with the first.
struct GridTileShape {
  ColorCodePoints code_points;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChromaLayout chroma_layout = ChromaLayout::Yuv444;
  std::uint8_t bit_depth = 8;
  ChromaSamplePosition chroma_sample_position = ChromaSamplePosition::Center;

  bool operator==(const GridTileShape&) const = default;
};

GridTileShape grid_tile_shape(const YuvImage& tile);

Result<ImageGrid> parse_image_grid(std::span<const std::uint8_t> payload);

// The part of the grid image that tile `index` fills: its origin and the tile's size, cut at
// the image's edges.
struct GridTileArea {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

GridTileArea grid_tile_area(const ImageGrid& grid, std::uint64_t index, const GridTileShape& tile,
                            const YuvImage& image);

// Checks tile `index` against the first tile (same representation), the chroma alignment
// and the coverage of the grid image, then copies its part of the grid image.
Status place_grid_tile(const ImageGrid& grid, std::uint64_t index, const YuvImage& tile,
                       const GridTileShape& first_tile, YuvImage& image, const CancelFlag& cancel);

// A tile item listed again is the same picture: copies what tile `from` placed into the area
// of tile `to` when it placed that much, and says whether it did. `tile` is the shape every
// tile of the grid shares.
Result<bool> copy_placed_tile(const ImageGrid& grid, std::uint64_t from, std::uint64_t to,
                              const GridTileShape& tile, YuvImage& image, const CancelFlag& cancel);

}  // namespace quib
