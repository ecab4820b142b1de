/*
 * Test helpers that build artworks. ArtworkBuilder owns one Artwork made by new_artwork, and each
 * add_* call inserts one object into the matching HandleTable and returns its handle; the *_layer
 * and add_group helpers also wrap that object in an Occurrence. The free functions work on photos:
 * photo_content wraps a DecodedSource, with_first_tile_identity rebuilds a photo with one tile
 * renamed, and photo_artwork sets up the root composition and fills the root stack with a single
 * layer. Results are unwrapped with value(), so every helper assumes its calls succeed.
 */
#include "tests/layer-core/artwork/artwork_builder.h"

#include <utility>

#include "layer-core/memory/memory_accounting.h"
#include "layer-core/raster/raster.h"
#include "layer-core/raster/raster_tile.h"

namespace quib::testing {
namespace {

// Each object gets its own new random identity, so tests never have to invent identities.
template <typename T>
AuthoredHandle insert(HandleTable<T>& table, T object) {
  return table.insert_object(new_random_identity(), std::move(object)).value();
}

Occurrence occurrence_of(ContentKind kind, AuthoredHandle handle, Attachment attachment) {
  Occurrence occurrence;
  occurrence.content = {kind, handle};
  occurrence.attachment = attachment;
  return occurrence;
}

// The ContentRef must hold photo content, since photo() is dereferenced for both sides.
Extent size_of(const ContentRef& photo) { return {photo.content->photo()->width, photo.content->photo()->height}; }

}  // namespace

// new_artwork refuses sides of 0 or above 131072, and its result is unwrapped directly, so both
// sizes must lie in 1..131072.
ArtworkBuilder::ArtworkBuilder(std::uint32_t width, std::uint32_t height)
    : artwork_(new_artwork(width, height).value()) {}

// The root stack is found each time as the result of the root composition; it is never stored.
AuthoredHandle ArtworkBuilder::root_stack() const {
  return artwork_.compositions.get(artwork_.root_composition)->result;
}

void ArtworkBuilder::set_entries(AuthoredHandle stack, std::vector<AuthoredHandle> entries) {
  // Replaces the whole entry list. object_mut gives a writable object, which detaches this table
  // from any copy that shares it.
  artwork_.stacks.object_mut(stack)->entries = std::move(entries);
}

AuthoredHandle ArtworkBuilder::add_paint_source(std::optional<PaintBase> base) {
  const Composition& root = *artwork_.compositions.get(artwork_.root_composition);
  // A first revision as drawings make it: with the plane records memory accounting reads.
  RasterRevision first;
  first.plane_records = new_revision_planes();
  PaintSource source{new_raster_revision(std::move(first)), root.size, nullptr, std::move(base), ColorMode::FullColor};
  return insert(artwork_.paint_sources, std::move(source));
}

AuthoredHandle ArtworkBuilder::add_coverage_source() {
  const Composition& root = *artwork_.compositions.get(artwork_.root_composition);
  // Coverage sources get an empty revision, without the plane records that paint sources receive,
  // and also take the root composition's size.
  return insert(artwork_.coverage_sources, CoverageSource{new_raster_revision(RasterRevision{}), root.size, nullptr, 1});
}

AuthoredHandle ArtworkBuilder::add_stack(std::vector<AuthoredHandle> entries) {
  return insert(artwork_.stacks, Stack{std::move(entries)});
}

AuthoredHandle ArtworkBuilder::add_effect(EffectKind kind) {
  // Only the program's kind is set; the other two fields stay empty.
  return insert(artwork_.effects, EffectObject{program_of_kind(kind), {}, std::nullopt});
}

AuthoredHandle ArtworkBuilder::add_selection() {
  // A fixed three-point contour gives every selection the same non-empty shape.
  auto contour = std::make_shared<const std::vector<ContourPoint>>(std::vector<ContourPoint>{{0, 0}, {8, 0}, {0, 8}});
  Selection selection{std::make_shared<const std::vector<Contour>>(std::vector<Contour>{contour}), Affine{}, false};
  return insert(artwork_.selections, std::move(selection));
}

AuthoredHandle ArtworkBuilder::add_occurrence(Occurrence occurrence) {
  return insert(artwork_.occurrences, std::move(occurrence));
}

AuthoredHandle ArtworkBuilder::add_paint_layer(Attachment attachment) {
  return add_occurrence(occurrence_of(ContentKind::Paint, add_paint_source(), attachment));
}

AuthoredHandle ArtworkBuilder::add_effect_layer(EffectKind kind, Attachment attachment) {
  return add_occurrence(occurrence_of(ContentKind::Effect, add_effect(kind), attachment));
}

AuthoredHandle ArtworkBuilder::add_selection_layer(Attachment attachment) {
  return add_occurrence(occurrence_of(ContentKind::Selection, add_selection(), attachment));
}

AuthoredHandle ArtworkBuilder::add_group(std::vector<AuthoredHandle> entries, BlendMode blend, Attachment attachment) {
  // The stack is inserted first, so its handle exists when the occurrence that shows it is built;
  // the blend is the only field that differs from other layers.
  Occurrence group = occurrence_of(ContentKind::Stack, add_stack(std::move(entries)), attachment);
  group.blend = blend;
  return add_occurrence(std::move(group));
}

std::shared_ptr<const EffectProgram> program_of_kind(EffectKind kind) {
  auto program = std::make_shared<EffectProgram>();
  program->kind = kind;
  return program;
}

ContentRef photo_content(DecodedSource source) {
  return new_raster_content(std::make_shared<const DecodedSource>(std::move(source)));
}

ContentRef with_first_tile_identity(const ContentRef& photo, const AuthoredIdentity& tile_identity) {
  // Copies the DecodedSource and swaps its first tile (in map order) for a new RasterTile. Every
  // field is copied except the identity, so the original photo stays unchanged. The source needs
  // at least one tile.
  DecodedSource source = *photo.content->photo();
  const RasterTile& first = *source.tiles.begin()->second;
  auto renamed = std::make_shared<RasterTile>();
  renamed->uuid = tile_identity;
  renamed->tile_id = first.tile_id;
  renamed->storage = first.storage;
  renamed->compare_key = first.compare_key;
  renamed->expected_digest = first.expected_digest;
  renamed->descriptor = first.descriptor;
  source.tiles.begin()->second = std::move(renamed);
  // The content is rebuilt from the changed source but keeps the photo's identity, so both
  // ContentRefs share one identity while differing in one tile.
  return ContentRef{new_raster_content(std::make_shared<const DecodedSource>(std::move(source))).content,
                    photo.identity};
}

Artwork photo_artwork(const ContentRef& photo, PhotoMetadata metadata) {
  const DecodedSource& source = *photo.content->photo();
  ArtworkBuilder builder(source.width, source.height);
  Artwork& artwork = builder.artwork();
  Composition& composition = *artwork.compositions.object_mut(artwork.root_composition);
  // The working space and depth come from the photo's own description.
  composition.space = source.description.working_space;
  composition.depth = source.description.sample_format;
  composition.blend = source.description.sample_format == SampleFormat::U8 ||
                      source.description.sample_format == SampleFormat::U16;
  // A resolution is copied only when the photo has a unit; otherwise the composition keeps none.
  if (source.resolution.unit != ResolutionUnit::None) composition.resolution = source.resolution;
  const AuthoredHandle paint = builder.add_paint_source(PaintBase{photo, {}, false});
  // The domain is set again from the photo's size, which here equals the root composition's size
  // that add_paint_source already used.
  artwork.paint_sources.object_mut(paint)->domain = size_of(photo);
  Occurrence layer = occurrence_of(ContentKind::Paint, paint, Attachment::None);
  layer.name = SharedText("Photo");
  // The root stack, empty in a new artwork, is set to hold exactly this one occurrence.
  builder.set_entries(builder.root_stack(), {builder.add_occurrence(std::move(layer))});
  artwork.photo_metadata = std::make_shared<const PhotoMetadata>(std::move(metadata));
  // artwork is a reference into builder, so std::move avoids copying it out.
  return std::move(artwork);
}

}  // namespace quib::testing
