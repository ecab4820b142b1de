/*
 * Compares authored objects field by field, first checking whether both sides share the same
 * pointer and only then comparing contents. Byte blocks go through same_bytes, raster content
 * through raster_content_eq, vector content and effect programs through their own equality
 * functions, and optional fields through optional_eq with a comparator for each type.
 */
#include "layer-core/artwork/object_equality.h"

#include <algorithm>
#include <optional>

#include "layer-core/base/optional_eq.h"
#include "layer-core/effect_model/effect_equality.h"

namespace quib {
namespace {

bool same_bytes(const ContentRef& a, const ContentRef& b) {
  // The same pointer, including both null, is equal; otherwise both sides must hold bytes and
  // those bytes must match, so content without bytes equals only itself.
  if (a.content == b.content) return true;
  const std::vector<std::uint8_t>* left = a.content ? a.content->bytes() : nullptr;
  const std::vector<std::uint8_t>* right = b.content ? b.content->bytes() : nullptr;
  return left && right && *left == *right;
}

// A null list holds no pairs, as an empty one does.
bool same_phases(const EffectPhases& a, const EffectPhases& b) {
  // A static empty list, so that the conditional can yield a reference that outlives the call.
  static const std::vector<EffectPhase> kNone;
  return (a ? *a : kNone) == (b ? *b : kNone);
}

bool same_profile(const ProofProfile& a, const ProofProfile& b) {
  // Different alternatives never match; a profile compares by identity and bytes, a working space
  // by value.
  if (a.index() != b.index()) return false;
  if (const ContentRef* profile = std::get_if<ContentRef>(&a)) return byte_content_eq(*profile, std::get<ContentRef>(b));
  return std::get<WorkingSpace>(a) == std::get<WorkingSpace>(b);
}

bool same_proof(const ProofSettings& a, const ProofSettings& b) {
  return a.name == b.name && same_profile(a.profile, b.profile) && a.intent == b.intent &&
         a.black_point_compensation == b.black_point_compensation && a.simulate_paper == b.simulate_paper &&
         a.simulate_black_ink == b.simulate_black_ink;
}

bool same_watercolor(const std::optional<WatercolorState>& a, const std::optional<WatercolorState>& b) {
  return optional_eq(a, b, [](const WatercolorState& x, const WatercolorState& y) {
    return x.wet_edge == y.wet_edge && x.burnt_edge == y.burnt_edge && x.edge_width == y.edge_width;
  });
}

// The published revision, when the raster has one.
std::shared_ptr<const RasterRevision> revision_of(const Raster& raster) {
  auto published = published_revision(raster);
  // Both levels must be present: a missing result or an empty published revision gives null.
  if (!published || !published->has_value()) return nullptr;
  return **published;
}

bool same_placed_vector(const PlacedVector& a, const PlacedVector& b) {
  // The counter flag must match; a shared content pointer settles equality before the deep
  // comparison.
  return a.has_counter == b.has_counter &&
         (a.content == b.content || vector_content_eq(*a.content, *b.content));
}

}  // namespace

bool raster_state_eq(const NewRaster& a, const NewRaster& b) {
  // Rasters that are not shared match only when both published revisions hold no planes and their
  // watercolour states agree, so rasters holding tiles never match unless they are shared.
  if (a.raster == b.raster) return true;
  std::shared_ptr<const RasterRevision> left = revision_of(*a.raster);
  std::shared_ptr<const RasterRevision> right = revision_of(*b.raster);
  return left && right && left->planes.empty() && right->planes.empty() &&
         same_watercolor(left->watercolor, right->watercolor);
}

bool byte_content_eq(const ContentRef& a, const ContentRef& b) {
  // The identities must match before any bytes are compared.
  return a.identity == b.identity && same_bytes(a, b);
}

bool paint_base_eq(const PaintBase& a, const PaintBase& b) {
  return raster_content_eq(a.image, b.image) && a.offset == b.offset && a.interpretation == b.interpretation;
}

bool output_eq(const Output& a, const Output& b) {
  return a.source == b.source && a.name == b.name && same_phases(a.context.effect_phases, b.context.effect_phases) &&
         a.context.value == b.context.value && a.sdr == b.sdr && optional_eq(a.proof, b.proof, same_proof);
}

bool image_object_eq(const ImageObject& a, const ImageObject& b) {
  return raster_content_eq(a.image, b.image) && a.affine == b.affine && a.smoothing == b.smoothing &&
         optional_eq(a.vector, b.vector, same_placed_vector);
}

bool vector_object_eq(const VectorObject& a, const VectorObject& b) {
  return a.content == b.content || vector_content_eq(*a.content, *b.content);
}

bool effect_object_eq(const EffectObject& a, const EffectObject& b) {
  return (a.program == b.program || effect_program_eq(*a.program, *b.program)) &&
         std::equal(a.values.begin(), a.values.end(), b.values.begin(), b.values.end(), effect_value_eq) &&
         a.spatial == b.spatial;
}

bool photo_metadata_eq(const PhotoMetadata& a, const PhotoMetadata& b) {
  // Each block goes through optional_eq with same_bytes.
  return optional_eq(a.exif, b.exif, same_bytes) && optional_eq(a.xmp, b.xmp, same_bytes) &&
         optional_eq(a.iptc, b.iptc, same_bytes);
}

}  // namespace quib
