/*
 * Admits an artwork's root composition into an AdmittedScene and answers offset questions over
 * that scene. Admission::run assembles the authored graph and refuses any topology issue. It then
 * places occurrences depth first from the root composition's result stack and applies the clipping
 * and attachment rules to every live stack. Next it confirms that each attached occurrence found a
 * target, and it records which placed occurrence uses each content object and mask source.
 * mask_origin and layer_origin sum offsets by climbing the parent_group chain that admission
 * recorded, so they expect a scene admitted from the same artwork.
 */
#include "layer-core/drawing_invariants/composition_admission.h"

#include "layer-core/base/invariant.h"
#include "layer-core/drawing_invariants/authored_graph_assembly.h"

namespace quib {
namespace {

// Offsets add as plain 64-bit sums that wrap rather than overflow.
std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

void add_offset(PixelOffset& sum, const PixelOffset& offset) {
  sum.x = wrapping_add(sum.x, offset.x);
  sum.y = wrapping_add(sum.y, offset.y);
}

// Adds the layer offsets of every group enclosing the occurrence.
void add_group_offsets(const Artwork& artwork, const AdmittedScene& scene, AuthoredHandle occurrence,
                       PixelOffset& sum) {
  // A handle past the end of parent_group counts as top level. Each group found is itself an
  // occurrence handle, so its own parent_group entry gives the next enclosing group.
  std::optional<std::uint32_t> group =
      occurrence < scene.parent_group.size() ? scene.parent_group[occurrence] : std::nullopt;
  while (group) {
    const Occurrence* enclosing = artwork.occurrences.get(*group);
    // A group handle that names no live occurrence ends the climb, keeping the offsets summed so
    // far.
    if (!enclosing) return;
    add_offset(sum, enclosing->offset);
    group = *group < scene.parent_group.size() ? scene.parent_group[*group] : std::nullopt;
  }
}

class Admission {
 public:
  explicit Admission(const Artwork& artwork) : artwork_(artwork) {}

  Result<AdmittedScene> run() {
    const AuthoredGraph graph = TRY(assemble_authored_graph(artwork_));
    // The handle is bounds-checked before slots() is indexed directly. A dead slot still passes
    // here and is refused at the get() below.
    if (artwork_.root_composition >= artwork_.compositions.slot_count()) return fail(kMissingComposition);
    const AuthoredIdentity root = artwork_.compositions.slots()[artwork_.root_composition].identity;
    // Any topology issue at all refuses the artwork, and the issues themselves are discarded.
    const TopologyIssues issues = TRY(validate_authored_topology(graph, root, kTopologyLimits));
    if (!issues.empty()) return fail(kOutsideEditableSubset);
    scene_ = new_admitted_scene(artwork_);
    // known_identities gathers graph nodes, preserved records and the drawing's own identity;
    // check_identities later refuses any resource identity found among them.
    for (const auto& [identity, node] : graph.nodes) scene_.known_identities.insert(identity);
    for (const auto& [identity, record] : artwork_.preserved->records) scene_.known_identities.insert(identity);
    scene_.known_identities.insert(artwork_.drawing_identity);
    const Composition* composition = artwork_.compositions.get(artwork_.root_composition);
    if (!composition) return fail(kMissingComposition);
    TRY(place_stack_occurrences(composition->result, std::nullopt));
    // Rules run on every live stack in the table, whether or not placement reached it.
    for (std::size_t handle = 0; handle < artwork_.stacks.slot_count(); ++handle)
      if (const Stack* stack = artwork_.stacks.get(static_cast<AuthoredHandle>(handle))) TRY(apply_stack_rules(*stack));
    TRY(check_attachment_targets());
    TRY(record_users());
    return std::move(scene_);
  }

 private:
  // Each entry is placed, and a group's own stack is placed right after it, which gives
  // depth-first order. For example, root [A, G] with G holding [B, C] yields placed A, G, B, C at
  // positions 0 to 3, and B and C have G as their parent.
  Status place_stack_occurrences(AuthoredHandle stack_handle, std::optional<std::uint32_t> parent) {
    const Stack* stack = artwork_.stacks.get(stack_handle);
    if (!stack) return fail(kMissingStack);
    for (AuthoredHandle entry : stack->entries) {
      const Occurrence* occurrence = artwork_.occurrences.get(entry);
      if (!occurrence) return fail(kMissingOccurrence);
      scene_.containing_stack[entry] = stack_handle;
      scene_.parent_group[entry] = parent;
      scene_.placed_position[entry] = scene_.placed.size();
      scene_.placed.push_back(entry);
      if (occurrence->content.kind == ContentKind::Stack) TRY(place_stack_occurrences(occurrence->content.handle, entry));
    }
    return {};
  }

  // An effect whose object is dead or has no program counts as not an adjustment.
  bool is_adjustment(const Occurrence& occurrence) const {
    if (occurrence.content.kind != ContentKind::Effect) return false;
    const EffectObject* effect = artwork_.effects.get(occurrence.content.handle);
    return effect && effect->program && effect->program->kind == EffectKind::Adjustment;
  }

  static bool is_pass_through_group(const Occurrence& occurrence) {
    return occurrence.content.kind == ContentKind::Stack && occurrence.blend == BlendMode::PassThrough;
  }

  // Decides whether an entry may serve as a clip base or as an attachment target.
  static bool is_isolated_content(const Occurrence& occurrence) {
    switch (occurrence.content.kind) {
      case ContentKind::Paint:
      case ContentKind::ImageObject:
      case ContentKind::VectorObject: return true;
      case ContentKind::Stack: return occurrence.blend != BlendMode::PassThrough;
      case ContentKind::Effect:
      case ContentKind::Selection: return false;
    }
    return false;
  }

  // The walk from the bottom entry up: clipping runs over a base, and effects attached to
  // the nearest paint, isolated group or clipped layer below them.
  Status apply_stack_rules(const Stack& stack) {
    // base is the last free entry that is not an adjustment, and target is where an attached
    // effect would bind. The _ok flags say whether each is isolated, and split marks a free
    // adjustment above the base that blocks further clips. For example, bottom up: paint P, clip
    // C, attached adjustment E, free adjustment A, clip D. This gives clip_base[C]=P and
    // attached_to[E]=C, and then D fails because A split the run.
    std::optional<std::uint32_t> base;
    std::optional<std::uint32_t> target;
    bool base_ok = false;
    bool target_ok = false;
    bool split = false;
    for (auto entry = stack.entries.rbegin(); entry != stack.entries.rend(); ++entry) {
      const Occurrence* occurrence = artwork_.occurrences.get(*entry);
      if (!occurrence) return fail(kMissingOccurrence);
      if (occurrence->content.kind == ContentKind::Selection) {
        if (occurrence->attachment != Attachment::None) return fail(kSelectionLayersCannotAttach);
        // A selection breaks the attachment target but leaves base and split alone, so a clip
        // above a selection still joins the base below it.
        target_ok = false;
        continue;
      }
      const bool adjustment = is_adjustment(*occurrence);
      switch (occurrence->attachment) {
        case Attachment::Effect:
          if (!adjustment) return fail(kOnlyAdjustmentsAttach);
          if (!target_ok) return fail(kAttachedEffectNeedsTarget);
          // target holds a value here, because target_ok only becomes true after target is
          // assigned.
          scene_.attached_to[*entry] = *target;
          scene_.attachments[*target].push_back(*entry);
          break;
        case Attachment::None:
          if (adjustment) {
            split = true;
            target_ok = false;
          } else {
            base = target = *entry;
            // A pass-through group or a non-adjustment effect still becomes the base, but with the
            // flags false, so clips or attachments above it are refused.
            base_ok = target_ok = is_isolated_content(*occurrence);
            split = false;
          }
          break;
        case Attachment::Clip:
          if (adjustment || is_pass_through_group(*occurrence)) return fail(kOnlyIsolatedContentClips);
          if (split) return fail(kStackAdjustmentSplitsRun);
          if (!base_ok) return fail(kClippedContentNeedsBase);
          scene_.clip_base[*entry] = *base;
          scene_.clipped[*base].push_back(*entry);
          target = *entry;
          target_ok = is_isolated_content(*occurrence);
          break;
      }
    }
    return {};
  }

  // Catches attached occurrences that apply_stack_rules never reached, such as ones in no stack.
  Status check_attachment_targets() const {
    for (std::size_t handle = 0; handle < artwork_.occurrences.slot_count(); ++handle) {
      const Occurrence* occurrence = artwork_.occurrences.get(static_cast<AuthoredHandle>(handle));
      if (occurrence && occurrence->attachment != Attachment::None && !scene_.attached_to[handle] &&
          !scene_.clip_base[handle])
        return fail(kAttachmentNeedsTarget);
    }
    return {};
  }

  // When two placed occurrences share content or a mask source, the later one in placement order
  // is the one recorded.
  Status record_users() {
    for (std::uint32_t handle : scene_.placed) {
      const Occurrence* occurrence = artwork_.occurrences.get(handle);
      if (!occurrence) return fail(kMissingPlacedOccurrence);
      if (auto* users = users_of(occurrence->content.kind)) (*users)[occurrence->content.handle] = handle;
      if (occurrence->mask) scene_.mask_user[occurrence->mask->source] = handle;
    }
    return {};
  }

  std::vector<std::optional<std::uint32_t>>* users_of(ContentKind kind) {
    switch (kind) {
      case ContentKind::Paint: return &scene_.paint_source_user;
      case ContentKind::ImageObject: return &scene_.image_object_user;
      case ContentKind::VectorObject: return &scene_.vector_object_user;
      case ContentKind::Selection: return &scene_.selection_user;
      case ContentKind::Stack:
      case ContentKind::Effect: return nullptr;
    }
    return nullptr;
  }

  const Artwork& artwork_;
  AdmittedScene scene_;
};

}  // namespace

Result<AdmittedScene> admit_composition(const Artwork& artwork) { return Admission(artwork).run(); }

std::optional<PixelOffset> mask_origin(const Artwork& artwork, const AdmittedScene& scene,
                                       AuthoredHandle occurrence) {
  const Occurrence* masked = artwork.occurrences.get(occurrence);
  if (!masked || !masked->mask) return std::nullopt;
  PixelOffset origin = masked->mask->offset;
  // Example: mask offset (5, 0), linked, layer offset (10, 10), one enclosing group at (100, 0)
  // gives (115, 10).
  if (masked->mask->linked) add_offset(origin, masked->offset);
  add_group_offsets(artwork, scene, occurrence, origin);
  return origin;
}

PixelOffset layer_origin(const Artwork& artwork, const AdmittedScene& scene,
                         std::optional<AuthoredHandle> occurrence) {
  PixelOffset origin;
  if (!occurrence) return origin;
  const Occurrence* layer = artwork.occurrences.get(*occurrence);
  if (!layer) return origin;
  add_offset(origin, layer->offset);
  add_group_offsets(artwork, scene, *occurrence, origin);
  return origin;
}

Extent paint_target_extent(const Artwork& artwork, const PaintTarget& target) {
  const Composition* root = artwork.compositions.get(artwork.root_composition);
  // A missing root stops the process instead of returning an error.
  if (!root) invariant_failed("Admitted composition");
  if (target.kind == PaintTarget::Kind::Paint)
    if (const PaintSource* source = artwork.paint_sources.get(target.handle)) return source->domain;
  if (target.kind == PaintTarget::Kind::Coverage)
    if (const CoverageSource* source = artwork.coverage_sources.get(target.handle)) return source->domain;
  return root->size;
}

}  // namespace quib
