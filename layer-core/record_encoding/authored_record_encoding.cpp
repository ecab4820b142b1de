/*
 * Turns one authored object into its package record. encode_record_change first requires a root
 * composition and a change that still holds an object, then dispatches on the object's type.
 * Compositions, stacks, occurrences, selections, guides and outputs get their data from the
 * encoders here and are wrapped in a kind-tagged envelope. Paint, coverage, image and vector
 * objects go to their own record encoders. Effects build their own envelope so the finished record
 * can be checked against the inventory's context. References to other objects resolve through the
 * artwork's handle tables, and default flags, names and offsets are left out of the data.
 */
#include "layer-core/record_encoding/authored_record_encoding.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "layer-core/base/overloaded.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_model/program_validation.h"
#include "layer-core/package_records/record_envelope.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/projective/image_affine.h"
#include "layer-core/record_encoding/effect_record.h"
#include "layer-core/record_encoding/raster_source_records.h"
#include "layer-core/record_encoding/selection_record.h"
#include "layer-core/record_encoding/value_forms.h"
#include "layer-core/record_encoding/vector_object_records.h"

namespace quib {
namespace {

// Cap on rulers in one guides record; 1024 pass and 1025 fail before any ruler is checked.
constexpr std::size_t kMaxGuideRulers = 1024;
// Largest width or height an effect's spatial reference may have, inclusive.
constexpr double kMaxReferenceExtent = 131072;

PackageJson float_pair(float x, float y) { return PackageJson::array({float_number(x), float_number(y)}); }

bool is_zero(const PixelOffset& offset) { return offset.x == 0 && offset.y == 0; }

// F16 and F32 count as floating depths.
bool is_float_depth(SampleFormat depth) { return depth == SampleFormat::F16 || depth == SampleFormat::F32; }

Result<PackageJson> encode_composition(const Artwork& artwork, const Composition& composition) {
  // Perceptual blending is refused for floating depths, so an F32 composition with blend set fails
  // before anything is encoded.
  if (composition.blend && is_float_depth(composition.depth))
    return fail("Floating compositions require linear light blending");
  PackageJson data = PackageJson::object({{"size", TRY(encode_pixel_size(composition.size))}});
  // The result is written as the colour port of the stack's identity; an unresolvable stack handle
  // fails the composition.
  data.insert("result", color_port(TRY(resolve_object_identity(artwork.stacks, composition.result))));
  put_nonempty_value(data, "color", encode_color_settings(composition.space, composition.depth));
  if (composition.blend) data.insert("blend", json_name("perceptual"));
  // A missing resolution and one whose unit is None are both left out.
  if (composition.resolution && composition.resolution->unit != ResolutionUnit::None)
    data.insert("resolution", TRY(encode_resolution(*composition.resolution)));
  return data;
}

Result<PackageJson> encode_stack(const Artwork& artwork, const Stack& stack) {
  PackageJson data = PackageJson::object();
  PackageJson::Array entries = TRY(entry_references(artwork.occurrences, stack.entries));
  // A stack with no entries encodes as an empty object.
  if (!entries.empty()) data.insert("entries", PackageJson::array(std::move(entries)));
  return data;
}

// Each content kind is resolved through its own handle table, so a handle of the wrong kind fails
// as a missing reference.
Result<PackageJson> encode_content(const Artwork& artwork, const OccurrenceContent& content) {
  switch (content.kind) {
    case ContentKind::Paint:
      return PackageJson::object({{"paint", TRY(object_reference(artwork.paint_sources, content.handle))}});
    case ContentKind::ImageObject:
      return PackageJson::object({{"object", TRY(object_reference(artwork.image_objects, content.handle))}});
    case ContentKind::VectorObject:
      return PackageJson::object({{"object", TRY(object_reference(artwork.vector_objects, content.handle))}});
    case ContentKind::Stack:
      return PackageJson::object({{"stack", TRY(object_reference(artwork.stacks, content.handle))}});
    case ContentKind::Effect:
      return PackageJson::object({{"effect", TRY(object_reference(artwork.effects, content.handle))}});
    case ContentKind::Selection:
      return PackageJson::object({{"selection", TRY(object_reference(artwork.selections, content.handle))}});
  }
  // Reached only for a kind value outside the listed cases.
  return fail(kMissingAuthoredObject);
}

Result<PackageJson> encode_mask(const Artwork& artwork, const OccurrenceMask& mask) {
  PackageJson encoded = PackageJson::object({{"source", TRY(object_reference(artwork.coverage_sources, mask.source))}});
  // Enabled and linked default to true and inverted to false; only flags that differ are written.
  put_flag_unless_default(encoded, "enabled", mask.enabled, true);
  put_flag_unless_default(encoded, "linked", mask.linked, true);
  put_flag_unless_default(encoded, "inverted", mask.inverted, false);
  if (!is_zero(mask.offset)) encoded.insert("offset", encode_offset_text(mask.offset));
  return encoded;
}

Result<PackageJson> encode_occurrence(const Artwork& artwork, const Occurrence& occurrence) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too; 0 and 1
  // pass.
  if (!(occurrence.opacity >= 0 && occurrence.opacity <= 1)) return fail("Invalid occurrence opacity");
  const ContentKind kind = occurrence.content.kind;
  // Only stack content may use pass-through blending.
  if (occurrence.blend == BlendMode::PassThrough && kind != ContentKind::Stack)
    return fail("Pass through requires a stack");
  PackageJson data = PackageJson::object({{"content", TRY(encode_content(artwork, occurrence.content))}});
  put_name_unless_empty(data, occurrence.name);
  put_flag_unless_default(data, "visible", occurrence.visible, true);
  put_flag_unless_default(data, "locked", occurrence.locked, false);
  put_flag_unless_default(data, "alpha_locked", occurrence.alpha_locked, false);
  put_flag_unless_default(data, "reference", occurrence.reference, false);
  if (occurrence.attachment != Attachment::None)
    data.insert("attachment", json_name(occurrence.attachment == Attachment::Clip ? "clip" : "effect"));
  TRY(put_float_unless_one(data, "opacity", occurrence.opacity));
  if (occurrence.blend != BlendMode::Normal) data.insert("blend", blend_mode_name(occurrence.blend));
  // These checks run after part of the data is built, but a failure returns before any of it is
  // used.
  if ((kind == ContentKind::Effect || kind == ContentKind::Selection) && !is_zero(occurrence.offset))
    return fail("Effects and selections have no layer offset");
  // Transparency lock is accepted only for paint content.
  if (occurrence.alpha_locked && kind != ContentKind::Paint) return fail("Only paint layers lock transparency");
  if (!is_zero(occurrence.offset)) data.insert("offset", encode_offset_text(occurrence.offset));
  if (occurrence.mask) data.insert("mask", TRY(encode_mask(artwork, *occurrence.mask)));
  return data;
}

// For example, 131072 passes, while 131073, 0 and NaN fail.
bool valid_reference_side(double side) { return std::isfinite(side) && side > 0 && side <= kMaxReferenceExtent; }

Status check_spatial_reference(const EffectObject& effect) {
  // The reference must be present exactly when the program needs one, so an extra reference fails
  // as surely as a missing one.
  if (effect.spatial.has_value() != effect_needs_spatial_reference(*effect.program))
    return fail("Missing or unexpected effect spatial reference");
  if (!effect.spatial) return {};
  // The mapping must pass the inverse check before its extent is looked at.
  if (!check_image_affine_inverse(effect.spatial->mapping)) return fail("Invalid effect spatial mapping");
  if (!valid_reference_side(effect.spatial->width) || !valid_reference_side(effect.spatial->height))
    return fail("Invalid effect reference extent");
  return {};
}

PackageJson encode_spatial(const SpatialReference& spatial) {
  const ImageAffine& mapping = spatial.mapping;
  PackageJson::Array affine;
  // The six coefficients are written in a to f order, followed by the extent as [width, height].
  for (double coefficient : {mapping.a, mapping.b, mapping.c, mapping.d, mapping.e, mapping.f})
    affine.push_back(PackageJson::floating(coefficient));
  return PackageJson::object(
      {{"affine", PackageJson::array(std::move(affine))},
       {"extent", PackageJson::array({PackageJson::floating(spatial.width), PackageJson::floating(spatial.height)})}});
}

Result<PackageJson> encode_effect(const ObjectChange<EffectObject>& change, PackageInventory& inventory) {
  const EffectObject& effect = *change.object;
  // The program is validated against the effect's own values before any resource is registered.
  TRY(validate_effect_program(*effect.program, effect.values));
  TRY(check_spatial_reference(effect));
  PackageJson definition = TRY(encode_filter_record(effect.program, inventory));
  // A builtin definition is used as the data itself, so builtin and version sit at the top level;
  // a custom definition is nested under program.
  PackageJson data = definition.find("builtin") ? std::move(definition)
                                                : PackageJson::object({{"program", std::move(definition)}});
  data.insert("values", TRY(encode_effect_values(effect.program, effect.values, inventory)));
  if (effect.spatial) data.insert("spatial", encode_spatial(*effect.spatial));
  PackageJson record = record_envelope(change.identity, "quib.effect/2", std::move(data));
  // The finished envelope, not only its data, is checked against the inventory's context.
  TRY(check_record_context(record, inventory.context));
  return record;
}

// Squaring lets a coordinate whose square overflows to infinity fail as well as NaN or infinite
// ones.
bool finite_square_sum(const RulerPoint& point) { return std::isfinite(point.x * point.x + point.y * point.y); }

Result<PackageJson> encode_ruler(const Ruler& ruler) {
  // Every kind other than Radial is a line and needs both points; a radial ruler uses only the
  // first point as its centre.
  const bool line = ruler.kind != RulerKind::Radial;
  if (!finite_square_sum(ruler.first) || (line && !finite_square_sum(ruler.second)))
    return fail("Invalid ruler coordinates");
  if (!line)
    return PackageJson::object(
        {{"kind", json_name("radial")}, {"center", float_pair(ruler.first.x, ruler.first.y)}});
  const float dx = ruler.second.x - ruler.first.x;
  const float dy = ruler.second.y - ruler.first.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // The negated test also refuses a NaN length; for example, (0,0) to (3,4) gives length 5 and is
  // accepted if 5 is at least kMinRulerLength.
  if (!(std::isfinite(length) && length >= kMinRulerLength)) return fail("A ruler needs two distinct points");
  return PackageJson::object({{"kind", json_name(ruler.kind == RulerKind::Straight ? "straight" : "parallel")},
                              {"start", float_pair(ruler.first.x, ruler.first.y)},
                              {"end", float_pair(ruler.second.x, ruler.second.y)}});
}

Result<PackageJson> encode_guides(const Guides& guides) {
  if (guides.rulers.size() > kMaxGuideRulers) return fail("Too many rulers");
  std::set<AuthoredIdentity> seen;
  PackageJson::Array rulers;
  for (const Ruler& ruler : guides.rulers) {
    // Identities must be unique within one guides object; the first repeat fails the whole record.
    if (!seen.insert(ruler.id).second) return fail("Duplicate ruler identity");
    PackageJson geometry = TRY(encode_ruler(ruler));
    // Each ruler is written as its identity in hex beside its geometry.
    rulers.push_back(PackageJson::object({{"id", PackageJson::text(ruler.id.hex())}, {"geometry", std::move(geometry)}}));
  }
  PackageJson data = PackageJson::object();
  if (!rulers.empty()) data.insert("rulers", PackageJson::array(std::move(rulers)));
  return data;
}

Result<PackageJson> encode_effect_phases(const Artwork& artwork, const EffectPhases& phases) {
  PackageJson::Array elements;
  std::set<AuthoredHandle> seen;
  // Absent phases encode the same way as an empty list.
  for (const EffectPhase& pair : phases ? *phases : std::vector<EffectPhase>{}) {
    // The effect reference is resolved first, so a missing effect fails before the duplicate and
    // finiteness checks.
    const PackageJson effect = TRY(object_reference(artwork.effects, pair.effect));
    if (!seen.insert(pair.effect).second || !std::isfinite(pair.phase)) return fail("Invalid output effect phase");
    // Only positive zero is skipped, because its bit pattern is all zero; -0.0 has its sign bit
    // set and is still written.
    if (std::bit_cast<std::uint32_t>(pair.phase) == 0) continue;
    elements.push_back(PackageJson::object({{"effect", effect}, {"phase", float_number(pair.phase)}}));
  }
  PackageJson context = PackageJson::object();
  // With no phase left to write, the context stays an empty object.
  if (!elements.empty()) context.insert("effect_phases", PackageJson::array(std::move(elements)));
  return context;
}

Result<PackageJson> encode_output(const Artwork& artwork, const Output& output, PackageInventory& inventory) {
  PackageJson data =
      PackageJson::object({{"source", color_port(TRY(resolve_object_identity(artwork.compositions, output.source)))}});
  put_name_unless_empty(data, output.name);
  put_nonempty_value(data, "context", TRY(encode_effect_phases(artwork, output.context.effect_phases)));
  put_nonempty_value(data, "sdr", TRY(encode_sdr_rendition(output.sdr)));
  if (output.proof) data.insert("proof", TRY(encode_proof_settings(inventory, *output.proof)));
  return data;
}

// Wraps the data of a kind whose encoder gives only the data.
Result<PackageJson> enveloped(const AuthoredIdentity& identity, std::string_view kind, Result<PackageJson> data) {
  return record_envelope(identity, kind, TRY(std::move(data)));
}

}  // namespace

Result<PackageJson> encode_record_change(const Artwork& artwork, const RecordChange& change,
                                         PackageInventory& inventory, const CancelFlag& cancel) {
  const Composition* root = artwork.compositions.get(artwork.root_composition);
  // The root composition is required for every record kind; the paint and coverage encoders
  // receive it.
  if (!root) return fail(kMissingRootComposition);
  // A change whose object pointer is null is a removal, whatever its type, and cannot be encoded.
  const bool removed = std::visit([](const auto& object_change) { return !object_change.object; }, change);
  if (removed) return fail(kCannotEncodeRemovedRecord);
  // There is one handler per alternative; each envelope kind carries its own version suffix.
  return std::visit(
      Overloaded{
          [&](const ObjectChange<Composition>& c) {
            return enveloped(c.identity, "quib.composition/2", encode_composition(artwork, *c.object));
          },
          [&](const ObjectChange<Stack>& c) {
            return enveloped(c.identity, "quib.stack/1", encode_stack(artwork, *c.object));
          },
          [&](const ObjectChange<Occurrence>& c) {
            return enveloped(c.identity, "quib.occurrence/3", encode_occurrence(artwork, *c.object));
          },
          [&](const ObjectChange<PaintSource>& c) { return encode_paint_source_record(*root, c, inventory, cancel); },
          [&](const ObjectChange<ImageObject>& c) { return encode_image_object_record(c, inventory); },
          [&](const ObjectChange<VectorObject>& c) { return encode_vector_object_record(c, inventory); },
          [&](const ObjectChange<CoverageSource>& c) {
            return encode_coverage_source_record(*root, c, inventory, cancel);
          },
          [&](const ObjectChange<EffectObject>& c) { return encode_effect(c, inventory); },
          [&](const ObjectChange<Selection>& c) {
            return enveloped(c.identity, "quib.selection/1", encode_selection_record(inventory, *c.object));
          },
          [&](const ObjectChange<Guides>& c) {
            return enveloped(c.identity, "quib.guides/1", encode_guides(*c.object));
          },
          [&](const ObjectChange<Output>& c) {
            return enveloped(c.identity, "quib.output/2", encode_output(artwork, *c.object, inventory));
          }},
      change);
}

}  // namespace quib
