/*
 * Decides whether a drawing may be published by running three passes in order: the drawing
 * invariants, the size and memory limits, then the consistency of what would be written. The limit
 * pass and the publish pass each gather the same resource inventory from the artwork plus the
 * editing selection. The limit pass turns that inventory into byte estimates, where OnceSum counts
 * each shared buffer once by address and every sum saturates instead of wrapping. Resident memory
 * and working memory are compared against separate limits, and the first failing step's text is
 * returned.
 */
#include "layer-core/drawing_lifecycle/drawing_admission.h"

#include <cmath>
#include <limits>
#include <unordered_set>

#include "layer-core/base/checked_math.h"
#include "layer-core/color/raster_byte_size.h"
#include "layer-core/drawing/resource_inventory.h"
#include "layer-core/drawing_invariants/composition_admission.h"
#include "layer-core/drawing_invariants/drawing_invariants.h"
#include "layer-core/package_layout/package_limits.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/resident_estimate.h"
#include "layer-core/raster_storage/backing_failure_record.h"

namespace quib {
namespace {

using Bytes = std::uint64_t;

// The drawing's resources with the editing state's current selection.
ResourceInventory drawing_inventory(const Drawing& drawing) {
  // collect_artwork_resources fills the lists from the artwork alone, so the editing selection is
  // appended here; without it the current selection would escape both the memory estimate and the
  // publish checks.
  ResourceInventory inventory;
  collect_artwork_resources(inventory, drawing.artwork);
  if (drawing.editing.selection) inventory.selections.push_back(&*drawing.editing.selection);
  return inventory;
}

// Both sides must be at most max_side. A side of 0 passes here, which is why the root size is also
// checked with valid_extent.
bool within_side(Extent extent, std::uint32_t max_side) {
  return extent.width <= max_side && extent.height <= max_side;
}

template <typename T>
std::uint64_t live_slots(const HandleTable<T>& table) {
  // Counts only slots that hold an object. For example, a table of 5 slots with 2 emptied counts 3
  // live occurrences.
  std::uint64_t count = 0;
  for (const auto& slot : table.slots()) count += slot.object != nullptr;
  return count;
}

Bytes byte_length(const ContentRef& content) {
  // Content whose bytes() is null counts as 0 bytes.
  const std::vector<std::uint8_t>* bytes = content.content->bytes();
  return bytes ? bytes->size() : 0;
}

// Sums byte lengths, each distinct block once.
class OnceSum {
 public:
  // Only the first add of a given address counts. A later add of the same block is ignored, even
  // if it reports a different byte count. The total sticks at the Bytes maximum rather than
  // wrapping.
  void add(const void* block, Bytes bytes) {
    if (seen_.insert(block).second) total_ = saturating_add(total_, bytes);
  }
  void add(const ContentRef& content) { add(content.content.get(), byte_length(content)); }
  Bytes total() const { return total_; }

 private:
  std::unordered_set<const void*> seen_;
  Bytes total_ = 0;
};

void add_shader_texts(OnceSum& sum, const EffectShader& shader) {
  if (const auto* inline_shader = std::get_if<InlineShader>(&shader)) sum.add(inline_shader->source);
  if (const auto* linked = std::get_if<LinkedShader>(&shader))
    for (const ShaderSource& source : linked->sources) sum.add(source);
}

// Placed images and image contents share one walk state, so raster_resident_estimate can see
// sources counted already. Each placed image's content also costs 112 bytes, but only the first
// time its address enters caller_items. For example, one content placed twice with an estimate of
// 1000 adds 1112, then 1000.
Result<Bytes> resident_estimate(const Drawing& drawing, const ResourceInventory& inventory, std::uint32_t max_side) {
  ResidentWalkState walk;
  Bytes total = 0;
  for (const ContentRef* image : inventory.placed_images) {
    const DecodedSource* source = image->content->photo();
    const Bytes estimate = source ? raster_resident_estimate(walk, *source) : 0;
    const bool first = walk.caller_items.insert(image->content.get()).second;
    total = saturating_add(total, first ? saturating_add<Bytes>(estimate, 112) : estimate);
  }
  for (const RasterContent* content : inventory.image_contents) {
    const DecodedSource* source = content->photo();
    if (!source) continue;
    // Only image contents are held to the side limit. An oversized source fails before anything
    // further is summed.
    if (!within_side(Extent{source->width, source->height}, max_side)) return fail(kSourceExceedsDimensionLimit);
    total = saturating_add(total, raster_resident_estimate(walk, *source));
  }
  // Lookup samples, embedded proof profiles, and metadata plus shader texts each keep their own
  // OnceSum, so duplicates are dropped within a group. Metadata blocks and shader texts share one
  // sum.
  OnceSum lookups;
  for (const Lut3d* table : inventory.color_lookups)
    if (table->samples) lookups.add(table->samples.get(), saturating_mul<Bytes>(sizeof(Lut3dSample), table->samples->size()));
  OnceSum profiles;
  for (const ProofProfile* profile : inventory.proof_profiles)
    if (const auto* embedded = std::get_if<ContentRef>(profile)) profiles.add(*embedded);
  OnceSum blocks;
  // photo_metadata is dereferenced directly, so the drawing must carry a metadata record.
  const PhotoMetadata& metadata = *drawing.artwork.photo_metadata;
  for (const std::optional<ContentRef>* block : {&metadata.exif, &metadata.xmp, &metadata.iptc})
    if (*block) blocks.add(**block);
  for (const EffectProgram* program : inventory.programs) {
    add_shader_texts(blocks, program->wgsl);
    for (const EffectLookup& lookup : program->lookups) add_shader_texts(blocks, lookup.wgsl);
  }
  // The three group totals are added last, each with saturation.
  for (Bytes part : {lookups.total(), profiles.total(), blocks.total()}) total = saturating_add(total, part);
  return total;
}

// Coverage selections cost 4 bytes per sample word and contour selections 8 bytes per contour
// element, with each shared buffer counted once. For example, a 1000-word coverage shared by two
// selections adds 4000. A coverage wider or taller than max_side fails at once.
Result<Bytes> selections_estimate(const ResourceInventory& inventory, std::uint32_t max_side) {
  OnceSum sum;
  for (const Selection* selection : inventory.selections) {
    if (const auto* coverage = std::get_if<CoverageShape>(&selection->shape)) {
      if (!within_side(Extent{(*coverage)->width(), (*coverage)->height()}, max_side))
        return fail(kSelectionExceedsImageLimit);
      if (const CoverageWords& words = (*coverage)->samples())
        sum.add(words.get(), saturating_mul<Bytes>(4, words->size()));
      continue;
    }
    // A selection that is not a coverage must hold Contours. A null contour list or a null contour
    // adds nothing.
    if (const Contours& contours = std::get<Contours>(selection->shape))
      for (const Contour& contour : *contours)
        if (contour) sum.add(contour.get(), saturating_mul<Bytes>(8, contour->size()));
  }
  return sum.total();
}

// A whole uncompressed tile for every tile of the published revision, else the raster's
// recorded size.
Result<Bytes> raster_working_estimate(const Raster& raster) {
  // With no published revision, the raster's recorded size_figure is used. A published revision
  // that is an error is passed on by TRY.
  auto published = published_revision(raster);
  if (!published) return raster.size_figure;
  const std::shared_ptr<const RasterRevision>& revision = TRY(std::move(*published));
  Bytes total = 0;
  for (const auto& [key, slot] : revision->planes) {
    // Each plane slot is charged one full kTileSide by kTileSide tile of its descriptor, whatever
    // it stores. A descriptor that raster_byte_size cannot size fails the whole estimate.
    std::optional<std::uint64_t> tile = raster_byte_size(slot->descriptor, kTileSide, kTileSide);
    if (!tile) return fail(kUnsupportedRasterPixels);
    total = saturating_add(total, *tile);
  }
  return total;
}

Result<Bytes> targets_estimate(const Drawing& drawing, std::uint32_t max_side) {
  const Artwork& artwork = drawing.artwork;
  Bytes total = 0;
  // Every target is first checked against max_side using its own extent from paint_target_extent.
  // Only paint and coverage targets then add a working estimate.
  auto add_target = [&](PaintTarget target, const NewRaster& tiles) -> Status {
    if (!within_side(paint_target_extent(artwork, target), max_side)) return fail(kTargetExceedsDimensionLimit);
    total = saturating_add(total, TRY(raster_working_estimate(*tiles.raster)));
    return {};
  };
  // Handles run over every slot number, and empty slots are skipped by get().
  for (AuthoredHandle handle = 0; handle < artwork.paint_sources.slot_count(); ++handle)
    if (const PaintSource* source = artwork.paint_sources.get(handle))
      TRY(add_target(PaintTarget{PaintTarget::Kind::Paint, handle}, source->tiles));
  for (AuthoredHandle handle = 0; handle < artwork.coverage_sources.slot_count(); ++handle)
    if (const CoverageSource* source = artwork.coverage_sources.get(handle))
      TRY(add_target(PaintTarget{PaintTarget::Kind::Coverage, handle}, source->tiles));
  // Selections are checked for side only and add no bytes here; their memory comes from
  // selections_estimate.
  for (AuthoredHandle handle = 0; handle < artwork.selections.slot_count(); ++handle)
    if (artwork.selections.get(handle) &&
        !within_side(paint_target_extent(artwork, PaintTarget{PaintTarget::Kind::Selection, handle}), max_side))
      return fail(kTargetExceedsDimensionLimit);
  return total;
}

// The selection's affine must be invertible. A coverage selection must pass both the coverage
// raster check and the selection coverage check. A contour selection passes when its list is null;
// otherwise every contour needs at least 3 points, all finite. For example, a two-point contour or
// a point with a NaN x fails.
Status check_selection_publishable(const Selection& selection) {
  if (!invert_affine(selection.affine)) return fail(kInvalidSelectionTransform);
  if (const auto* coverage = std::get_if<CoverageShape>(&selection.shape)) {
    TRY(check_coverage_raster(**coverage));
    return check_selection_coverage(**coverage);
  }
  const Contours& contours = std::get<Contours>(selection.shape);
  if (!contours) return {};
  for (const Contour& contour : *contours) {
    if (!contour || contour->size() < 3) return fail(kInvalidSelectionContour);
    for (const ContourPoint& point : *contour)
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) return fail(kInvalidSelectionContour);
  }
  return {};
}

Status check_target_planes(const Drawing& drawing, PaintTarget target, const NewRaster& tiles, bool gray) {
  // A raster with no published revision has no planes to check and passes.
  auto published = published_revision(*tiles.raster);
  if (!published) return {};
  const std::shared_ptr<const RasterRevision>& revision = TRY(std::move(*published));
  const Extent extent = paint_target_extent(drawing.artwork, target);
  const Composition& root = root_composition_of(drawing);
  // Planes are checked against the target's own extent, the root composition depth, whether the
  // target is coverage, and the gray flag.
  return check_published_raster_planes(*revision, extent.width, extent.height,
                                       target.kind == PaintTarget::Kind::Coverage, root.depth, gray);
}

Status check_published_targets(const Drawing& drawing) {
  const Artwork& artwork = drawing.artwork;
  // A paint source counts as gray whenever its color mode is not FullColor. Coverage targets are
  // always checked as not gray.
  for (AuthoredHandle handle = 0; handle < artwork.paint_sources.slot_count(); ++handle)
    if (const PaintSource* source = artwork.paint_sources.get(handle))
      TRY(check_target_planes(drawing, PaintTarget{PaintTarget::Kind::Paint, handle}, source->tiles,
                              source->color_mode != ColorMode::FullColor));
  for (AuthoredHandle handle = 0; handle < artwork.coverage_sources.slot_count(); ++handle)
    if (const CoverageSource* source = artwork.coverage_sources.get(handle))
      TRY(check_target_planes(drawing, PaintTarget{PaintTarget::Kind::Coverage, handle}, source->tiles, false));
  return {};
}

// Turns a DrawingError into its text so the invariants fit the Status chain used by the other
// checks.
Status invariants_as_text(const Drawing& drawing) {
  DrawingStatus invariants = check_drawing_invariants(drawing);
  if (!invariants) return fail(drawing_error_text(invariants.error()));
  return {};
}

}  // namespace

// Order: the root size must be valid and within max_side, then the live occurrence count, the
// resident estimate, selection bytes alone, and selection plus target bytes against the same
// working limit. The package limits come last. Testing selections alone first makes an oversized
// selection fail before the targets are walked.
Status check_publish_limits(const Drawing& drawing, const PublishLimits& limits) {
  const Composition& root = root_composition_of(drawing);
  if (!valid_extent(root.size) || !within_side(root.size, limits.max_side)) return fail(kInvalidOrOversizedArtwork);
  if (live_slots(drawing.artwork.occurrences) > limits.max_live_occurrences) return fail(kInvalidOrOversizedArtwork);
  const ResourceInventory inventory = drawing_inventory(drawing);
  if (TRY(resident_estimate(drawing, inventory, limits.max_side)) > limits.max_resident_bytes)
    return fail(kDrawingExceedsMemoryLimit);
  const Bytes selections = TRY(selections_estimate(inventory, limits.max_side));
  if (selections > limits.max_working_bytes) return fail(kDrawingExceedsMemoryLimit);
  const Bytes targets = TRY(targets_estimate(drawing, limits.max_side));
  if (saturating_add(selections, targets) > limits.max_working_bytes) return fail(kDrawingExceedsMemoryLimit);
  return check_package_limits(drawing.artwork, limits);
}

Status check_publishable(const Drawing& drawing) {
  TRY(invariants_as_text(drawing));
  // The highest uint64 value is refused as an artwork revision.
  if (drawing.artwork_revision == std::numeric_limits<std::uint64_t>::max()) return fail(kInvalidArtworkRevision);
  const ResourceInventory inventory = drawing_inventory(drawing);
  for (const RasterContent* content : inventory.image_contents)
    if (const DecodedSource* source = content->photo()) TRY(validate_decoded_source(*source));
  // Decoded sources are validated before selections, and selections before the published planes.
  for (const Selection* selection : inventory.selections) TRY(check_selection_publishable(*selection));
  return check_published_targets(drawing);
}

Status admit_drawing(const Drawing& drawing, const PublishLimits& limits) {
  // The invariants run here before the limits, and again inside check_publishable.
  TRY(invariants_as_text(drawing));
  TRY(check_publish_limits(drawing, limits));
  return check_publishable(drawing);
}

}  // namespace quib
