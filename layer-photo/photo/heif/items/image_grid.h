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

// Checks tile `index` against the first tile (same representation), the chroma alignment
// and the coverage of the grid image, then copies its part of the grid image.
Status place_grid_tile(const ImageGrid& grid, std::uint64_t index, const YuvImage& tile,
                       const GridTileShape& first_tile, YuvImage& image, const CancelFlag& cancel);

}  // namespace quib
