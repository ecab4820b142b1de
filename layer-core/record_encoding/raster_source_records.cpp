/*
 * Encodes the records that carry pixels: paint sources, coverage sources and placed image objects.
 * Paint and coverage records share encode_raster_source. It waits for the captured raster revision
 * and checks its planes against a RasterExpectation built from the root composition and the
 * source. It then waits for, checks and registers each tile in turn before adding the material and
 * the domain. Both source records first refuse a source with edits still pending. An image object
 * reuses the shared image record, and when it carries vector content it becomes a vector-object
 * record with the image part as its fallback.
 */
#include "layer-core/record_encoding/raster_source_records.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "layer-core/artwork/image_placement.h"
#include "layer-core/artwork/paint_operation.h"
#include "layer-core/package_records/record_envelope.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/record_encoding/image_record.h"
#include "layer-core/record_encoding/value_forms.h"
#include "layer-core/record_encoding/vector_object_records.h"

namespace quib {
namespace {

// Indexed by the plane kind's enum value, so the order must follow that enum.
constexpr std::array<std::string_view, 3> kPlaneNames = {"color", "mask", "watercolor_wetness"};

// Bit for bit 1, 0, 0, 1, 0, 0: a -0.0 coefficient is written.
bool is_identity_placement(const ImageAffine& affine) {
  const std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};
  const std::array<double, 6> coefficients = {affine.a, affine.b, affine.c, affine.d, affine.e, affine.f};
  for (std::size_t i = 0; i < identity.size(); ++i)
    if (std::bit_cast<std::uint64_t>(coefficients[i]) != std::bit_cast<std::uint64_t>(identity[i])) return false;
  return true;
}

Result<PackageJson> encode_tile_element(const PlaneKey& key, const TileSlot& slot, const RasterExpectation& expected,
                                        PackageInventory& inventory, const CancelFlag& cancel) {
  // Checked before each tile's wait, so a cancel stops the tile loop at the next tile instead of
  // after all of them.
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  const std::shared_ptr<const RasterTile> tile = TRY(wait_raster_capture(slot.tile, &cancel));
  // Any paint colour mode other than FullColor expects gray plane descriptors. Coverage sources
  // always pass FullColor and so never expect gray.
  const bool gray = expected.color_mode != ColorMode::FullColor;
  // A tile whose descriptor differs from what its plane kind, the expected depth and the gray flag
  // call for fails the whole record.
  if (tile->descriptor != expected_plane_descriptor(key.kind, expected.depth, gray))
    return fail(kWrongRasterTileInterpretation);
  // Reached only after the descriptor check, so a mismatching tile is never registered.
  PackageJson resource = TRY(register_tile_resource(inventory, tile));
  // The coordinate is written column first, then row.
  return PackageJson::object(
      {{"coordinate", PackageJson::array({PackageJson::unsigned_integer(key.column), PackageJson::unsigned_integer(key.row)})},
       {"plane", json_name(kPlaneNames[static_cast<std::size_t>(key.kind)])},
       {"resource", std::move(resource)}});
}

// The caller places this under "material", giving {"material": {"watercolor": {...}}}.
PackageJson encode_watercolor(const WatercolorState& state) {
  return PackageJson::object({{"watercolor", PackageJson::object({{"wet_edge", float_number(state.wet_edge)},
                                                                 {"burnt_edge", float_number(state.burnt_edge)},
                                                                 {"edge_width", float_number(state.edge_width)}})}});
}

Status check_no_edit_in_progress(const PendingEdits& edits) {
  if (has_pending_edits(edits)) return fail(kWaitForCurrentEdit);
  return {};
}

Result<PackageJson> encode_paint_base(const Composition& root, const PaintSource& source,
                                      PackageInventory& inventory) {
  const PaintBase& base = *source.base;
  // The base is checked against the source's domain and the root's colour space and depth before
  // its image is registered.
  TRY(check_paint_base(base, source.domain, root.space, root.depth));
  PackageJson encoded = PackageJson::object({{"image", TRY(encode_image_record(base.image, inventory))}});
  // The offset is left out when it is (0, 0).
  if (base.offset.x != 0 || base.offset.y != 0)
    encoded.insert("offset", PackageJson::array({PackageJson::unsigned_integer(base.offset.x),
                                                 PackageJson::unsigned_integer(base.offset.y)}));
  // A set interpretation is recorded only as the policy name "working_pixels"; nothing else about
  // it is written.
  if (base.interpretation) encoded.insert("policy", json_name("working_pixels"));
  return encoded;
}

// The vector content an image is the fallback of: its chunks as "items", the image part as
// "fallback", its counter and its slots.
Result<PackageJson> encode_placed_vector(const PlacedVector& vector, PackageJson fallback, PackageInventory& inventory) {
  const VectorContent& content = *vector.content;
  // Item chunks are registered before anything else is added, so a chunk failure leaves the
  // fallback unused.
  PackageJson data = PackageJson::object({{"items", PackageJson::array(TRY(register_item_chunks(content, inventory)))}});
  data.insert("fallback", std::move(fallback));
  // Written as decimal text only when the vector has a counter; for example, 42 becomes "42".
  if (vector.has_counter) data.insert("next_item", PackageJson::text(std::to_string(content.next_item())));
  TRY(put_slots(data, content.slots(), inventory));
  return data;
}

}  // namespace

Result<PackageJson> encode_raster_source(const NewRaster& source, const RasterExpectation& expected,
                                         PackageInventory& inventory, const CancelFlag& cancel) {
  // Blocks until the revision capture is ready, honouring the cancel flag. Planes and watercolor
  // state are then read from this one revision.
  const std::shared_ptr<const RasterRevision> revision = TRY(wait_raster_capture(source.raster->revision, &cancel));
  const bool gray = expected.color_mode != ColorMode::FullColor;
  // Checks all planes against the expected domain size, coverage flag, depth and gray flag before
  // any tile is touched.
  TRY(check_raster_planes(*revision, expected.domain.width, expected.domain.height, expected.coverage, expected.depth,
                          gray));
  PackageJson data = PackageJson::object();
  // A revision with no planes gets no "tiles" key at all.
  if (!revision->planes.empty()) {
    PackageJson::Array tiles;
    // The first failing tile (cancel, wait failure, wrong descriptor or registration) ends the
    // encoding with that error.
    for (const auto& [key, slot] : revision->planes)
      tiles.push_back(TRY(encode_tile_element(key, *slot, expected, inventory, cancel)));
    data.insert("tiles", PackageJson::array(std::move(tiles)));
  }
  if (revision->watercolor) data.insert("material", encode_watercolor(*revision->watercolor));
  data.insert("domain", TRY(encode_domain(expected.domain)));
  return data;
}

Result<PackageJson> encode_paint_source_record(const Composition& root, const ObjectChange<PaintSource>& change,
                                               PackageInventory& inventory, const CancelFlag& cancel) {
  const PaintSource& source = *change.object;
  TRY(check_no_edit_in_progress(source.pending_edits));
  PackageJson data =
      TRY(encode_raster_source(source.tiles, {source.domain, false, root.depth, source.color_mode}, inventory, cancel));
  data.insert("color_mode", color_mode_name(source.color_mode));
  if (source.base) data.insert("base", TRY(encode_paint_base(root, source, inventory)));
  return record_envelope(change.identity, "quib.paint-source/2", std::move(data));
}

Result<PackageJson> encode_coverage_source_record(const Composition& root, const ObjectChange<CoverageSource>& change,
                                                  PackageInventory& inventory, const CancelFlag& cancel) {
  const CoverageSource& source = *change.object;
  TRY(check_no_edit_in_progress(source.pending_edits));
  // Coverage sources pass coverage = true and FullColor, so their tiles are never expected as
  // gray.
  PackageJson data = TRY(
      encode_raster_source(source.tiles, {source.domain, true, root.depth, ColorMode::FullColor}, inventory, cancel));
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  // For example, 1.5 and NaN fail, while 0 and 1 pass.
  if (!(source.default_coverage >= 0 && source.default_coverage <= 1)) return fail(kInvalidDefaultCoverage);
  TRY(put_float_unless_one(data, "default_coverage", source.default_coverage));
  return record_envelope(change.identity, "quib.coverage-source/2", std::move(data));
}

Result<PackageJson> encode_image_object_record(const ObjectChange<ImageObject>& change, PackageInventory& inventory) {
  const ImageObject& object = *change.object;
  // The placement is checked before the image is encoded, so an invalid placement registers
  // nothing.
  TRY(check_image_placement(object));
  PackageJson data = PackageJson::object({{"image", TRY(encode_image_record(object.image, inventory))}});
  // The six coefficients go out in a, b, c, d, e, f order, and only when one of them differs
  // bitwise from the identity.
  if (!is_identity_placement(object.affine)) {
    const ImageAffine& affine = object.affine;
    PackageJson::Array coefficients;
    for (double coefficient : {affine.a, affine.b, affine.c, affine.d, affine.e, affine.f})
      coefficients.push_back(PackageJson::floating(coefficient));
    data.insert("affine", PackageJson::array(std::move(coefficients)));
  }
  // Only nearest interpolation is written; smoothing on leaves the key out.
  if (!object.smoothing) data.insert("interpolation", json_name("nearest"));
  // Without vector content the image data is the record. With vector content it becomes the
  // "fallback" of a "quib.vector-object/1" record.
  if (!object.vector) return record_envelope(change.identity, "quib.image-object/1", std::move(data));
  return record_envelope(change.identity, "quib.vector-object/1",
                         TRY(encode_placed_vector(*object.vector, std::move(data), inventory)));
}

}  // namespace quib
