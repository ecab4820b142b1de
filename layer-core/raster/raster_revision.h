#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "layer-core/base/publication_cell.h"
#include "layer-core/base/result.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/color/sample_format.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

enum class PlaneKind : std::uint8_t { Paint = 0, Coverage = 1, Selection = 2 };

struct PlaneKey {
  std::uint32_t column = 0;
  std::uint32_t row = 0;
  PlaneKind kind = PlaneKind::Paint;

  auto operator<=>(const PlaneKey&) const = default;
};

// One tile of a revision: the pixel format it is declared with and the tile itself, which
// is published once it has been produced.
struct TileSlot {
  PixelDescriptor descriptor;
  PublicationCell<RasterTile> tile;
};

struct WatercolorState {
  float wet_edge = 0;
  float burnt_edge = 0;
  float edge_width = 0;
};

// A plane record of a revision: a size figure that memory accounting counts.
struct RevisionPlaneRecord {
  std::uint64_t size_figure = 0;
};
struct RevisionPlane {
  std::shared_ptr<const RevisionPlaneRecord> record;
  std::uint64_t value = 0;
};

// One state of a raster's tiles; immutable once made and shared by reference.
struct RasterRevision {
  std::optional<WatercolorState> watercolor;
  std::map<PlaneKey, std::shared_ptr<const TileSlot>> planes;
  std::array<RevisionPlane, 3> plane_records;
};

// The pixel format a plane must have in a document of the given sample format.
PixelDescriptor expected_plane_descriptor(PlaneKind kind, SampleFormat document_format, bool gray);

// The revision's planes against a raster of the given pixel extent: watercolor state,
// coordinates and kinds, and declared pixel formats.
Status check_raster_planes(const RasterRevision& revision, std::uint32_t width,
                           std::uint32_t height, bool coverage, SampleFormat document_format,
                           bool gray);

// The same, then waits (up to 30 seconds each) for every plane's tile and checks the
// published tile's own pixel format.
Status check_published_raster_planes(const RasterRevision& revision, std::uint32_t width,
                                     std::uint32_t height, bool coverage,
                                     SampleFormat document_format, bool gray);

}  // namespace quib
