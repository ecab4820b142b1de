/*
 * Checks a raster revision's planes against the raster's tile grid and the document's sample
 * format. check_raster_planes validates the watercolor state, then every plane key, then every
 * declared descriptor, returning the first failure. check_published_raster_planes runs those
 * checks, then waits for each plane's tile and compares the tile's own descriptor.
 */
#include "layer-core/raster/raster_revision.h"

#include <cmath>

#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

inline constexpr char kWrongPixelRepresentation[] = "Raster plane has the wrong pixel representation";

bool unit_value(float value) { return std::isfinite(value) && value >= 0 && value <= 1; }

// Watercolor state is refused outright on a coverage raster; each of its three values must be
// finite and within 0 to 1.
bool watercolor_valid(const WatercolorState& state, bool coverage) {
  return !coverage && unit_value(state.wet_edge) && unit_value(state.burnt_edge) &&
         unit_value(state.edge_width);
}

bool plane_key_valid(const PlaneKey& key, std::uint32_t width, std::uint32_t height,
                     bool coverage, bool watercolor) {
  // The key must fall inside the grid: a 300-pixel width gives tiles_for_side 2, so columns 0 and
  // 1. Coverage planes appear exactly on coverage rasters, and Selection planes only when
  // watercolor state is present.
  return key.column < tiles_for_side(width) && key.row < tiles_for_side(height) &&
         (key.kind == PlaneKind::Coverage) == coverage &&
         (key.kind != PlaneKind::Selection || watercolor);
}

}  // namespace

PixelDescriptor expected_plane_descriptor(PlaneKind kind, SampleFormat document_format, bool gray) {
  if (kind != PlaneKind::Paint) {
    // Coverage and selection planes hold one linear unsigned channel with no alpha: 8 bits for a
    // U8 document, else 16.
    std::uint8_t bits = document_format == SampleFormat::U8 ? 8 : 16;
    return {SampleKind::Unsigned, SampleEncoding::Linear, AlphaMode::None, 1, bits};
  }
  bool hdr = is_hdr(document_format);
  // Paint planes carry straight alpha, with two channels for gray and four otherwise; HDR formats
  // use linear floats, the others unsigned samples in the profile's encoding, with bits taken from
  // the format's sample bytes.
  return {hdr ? SampleKind::Float : SampleKind::Unsigned,
          hdr ? SampleEncoding::Linear : SampleEncoding::Profile, AlphaMode::Straight,
          static_cast<std::uint8_t>(gray ? 2 : 4),
          static_cast<std::uint8_t>(sample_bytes(document_format) * 8)};
}

Status check_raster_planes(const RasterRevision& revision, std::uint32_t width,
                           std::uint32_t height, bool coverage, SampleFormat document_format,
                           bool gray) {
  bool watercolor = revision.watercolor.has_value();
  if (watercolor && !watercolor_valid(*revision.watercolor, coverage))
    return fail("Invalid raster watercolor state");
  for (const auto& [key, slot] : revision.planes)
    if (!plane_key_valid(key, width, height, coverage, watercolor))
      return fail("Invalid raster tile coordinates or plane");
  for (const auto& [key, slot] : revision.planes)
    if (slot->descriptor != expected_plane_descriptor(key.kind, document_format, gray))
      return fail(kWrongPixelRepresentation);
  return {};
}

Status check_published_raster_planes(const RasterRevision& revision, std::uint32_t width,
                                     std::uint32_t height, bool coverage,
                                     SampleFormat document_format, bool gray) {
  TRY(check_raster_planes(revision, width, height, coverage, document_format, gray));
  for (const auto& [key, slot] : revision.planes) {
    std::shared_ptr<const RasterTile> tile = TRY(wait_raster_capture(slot->tile, nullptr));
    if (tile->descriptor != expected_plane_descriptor(key.kind, document_format, gray))
      return fail(kWrongPixelRepresentation);
  }
  return {};
}

}  // namespace quib
