/*
 * Plans a package save without writing anything. `SavePlanner` runs its steps in a fixed order,
 * and the first failure returns its text. Earlier steps fill `records_`, `inventory_` and
 * `metadata_`, which later steps read: records are encoded before their kinds are checked, and the
 * photo metadata is built from the inventory. The manifest is written last, over the pack layout
 * once the opaque resources have been carried into it. `PreviewDecision` judges the caller's
 * preview against the capture, marks the default output's record and moves the preview into the
 * plan.
 */
#include "layer-core/package_save/save_package.h"

#include <algorithm>
#include <iterator>
#include <ranges>
#include <set>
#include <utility>
#include <vector>

#include "layer-core/drawing/publish_limits.h"
#include "layer-core/drawing_invariants/authored_graph_assembly.h"
#include "layer-core/drawing_lifecycle/drawing_admission.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/package_layout/manifest.h"
#include "layer-core/package_layout/package_limits.h"
#include "layer-core/package_layout/resource_descriptors.h"
#include "layer-core/package_records/record_identities.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_resources/photo_metadata_resources.h"
#include "layer-core/package_resources/preserved_resources.h"
#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/package_save/opaque_resource_carry.h"
#include "layer-core/record_encoding/artwork_record_walk.h"

namespace quib {
namespace {

// The sealed copy is only checked, then dropped.
Status admit_copy(const Artwork& artwork) {
  // Sealing works on a clone, so the artwork itself is untouched; the sealed copy dies at return.
  auto sealed = seal_drawing(clone_document_snapshot(artwork));
  if (!sealed) return fail(drawing_error_text(sealed.error()));
  return check_publish_limits(*sealed, kPlacementLimits);
}

// A null phase list compares like an empty one, so null against `{}` is equal, while null against
// one phase is not.
bool same_phases(const EffectPhases& a, const EffectPhases& b) {
  static const std::vector<EffectPhase> none;
  return std::ranges::equal(a ? *a : none, b ? *b : none);
}

// The preview's place in the plan: kept when made for this capture and context, else dropped.
class PreviewDecision {
 public:
  PreviewDecision(const Capture& capture, std::optional<PreviewRendition> preview)
      : status_(decide(capture, preview)) {
    // When the preview is not included, `preview_` stays default with no PNG, so `mark_output`
    // does nothing and the plan gets empty preview fields.
    if (status_ == kPreviewIncluded) preview_ = std::move(*preview);
  }

  // Points the captured default output's record at the preview when it brings PNG bytes.
  Status mark_output(std::vector<PackageJson>& records, const Artwork& artwork) const {
    if (!preview_.png) return {};
    PackageJson* record = find_record_by_id(records, *artwork.outputs.identity_of(artwork.default_output));
    // This fails when no record carries the default output's identity.
    if (!record) return fail(kMissingCapturedOutput);
    set_preview_representation(*record, preview_.size.width, preview_.size.height);
    return {};
  }

  // This moves out of `preview_`, so call it only once, after `mark_output`.
  void move_into(PackagePlan& plan) {
    plan.preview_status = status_;
    plan.preview_png = std::move(preview_.png);
    plan.preview_companion = std::move(preview_.companion);
    plan.preview_size = preview_.size;
  }

 private:
  static std::uint8_t decide(const Capture& capture, const std::optional<PreviewRendition>& preview) {
    // A preview without context pairs counts as not supplied, even if it has PNG bytes.
    if (!preview || !preview->context_pairs) return kPreviewNotSupplied;
    // The key is tested before the context. A matching key with a different context value, for
    // example 1.0 against 0.5, still gives `kPreviewForOtherCapture`.
    if (preview->capture_key != capture_key(capture)) return kPreviewForOtherCapture;
    const Output* output = capture.artwork->outputs.get(capture.artwork->default_output);
    if (!record_matches(output, preview->context_pairs, preview->context_value)) return kPreviewForOtherCapture;
    return kPreviewIncluded;
  }

  std::uint8_t status_;
  PreviewRendition preview_;
};

// The manifest's entry points: the root composition, the default output and every live
// output.
struct EntryPoints {
  PackageJson root;
  PackageJson default_output;
  std::vector<PackageJson> outputs;
};

// One save of a capture: each step may end the plan with its text, and everything built so
// far is dropped with the planner.
class SavePlanner {
 public:
  SavePlanner(const Capture& capture, const CancelFlag& cancel)
      : capture_(capture), artwork_(*capture.artwork), cancel_(cancel) {}

  Result<PackagePlan> plan_package_save(std::optional<PreviewRendition> preview) {
    TRY(check_capture());
    const AuthoredGraph graph = TRY(assemble_authored_graph(artwork_));
    TRY(encode_records());
    TRY(admit_copy(artwork_));
    TRY(check_record_kinds(records_));
    // This needs the inventory that `encode_records` filled.
    metadata_ = TRY(write_photo_metadata_record(artwork_, inventory_));
    const EntryPoints entries = TRY(entry_points());
    PreviewDecision preview_decision(capture_, std::move(preview));
    // At this point `records_` holds only the encoded records, not yet the preserved ones or the
    // sorted order.
    TRY(preview_decision.mark_output(records_, artwork_));
    const PreservedResourceMap carried = TRY(gather_records(graph));
    PackLayout pack = TRY(write_resource_descriptors(inventory_, cancel_));
    // Carrying can add to `pack`, so the manifest below must be written after this step to list
    // the final segments.
    TRY(carry_opaque_resources(carried, pack, cancel_));
    SharedBytes manifest = TRY(write_manifest(entries, pack.segments));

    PackagePlan plan;
    plan.segments = std::move(pack.segments);
    plan.pack_length = pack.length;
    plan.pack_crc32 = pack.crc32;
    plan.manifest = std::move(manifest);
    plan.capture_key = capture_key(capture_);
    preview_decision.move_into(plan);
    return plan;
  }

 private:
  Status check_capture() const {
    // A cancel is seen before any other check.
    if (cancel_.is_set()) return fail(kPackageOperationCancelled);
    if (capture_.drawing_identity != artwork_.drawing_identity) return fail(kCaptureOfOtherDrawing);
    if (has_edit_in_progress(artwork_)) return fail(kWaitForEditBeforeSaving);
    return {};
  }

  Status encode_records() {
    ArtworkRecords walked =
        TRY(encode_artwork_records(artwork_, cancel_, new_package_inventory(false, RecordContext::Package)));
    records_ = std::move(walked.records);
    inventory_ = std::move(walked.inventory);
    return {};
  }

  // An empty root or default-output slot fails with its own text. The list of live outputs never
  // fails.
  Result<EntryPoints> entry_points() const {
    return EntryPoints{TRY(slot_reference(artwork_.compositions, artwork_.root_composition, kMissingAuthoredRoot)),
                       TRY(slot_reference(artwork_.outputs, artwork_.default_output, kMissingDefaultOutput)),
                       live_output_references(artwork_)};
  }

  // Adds the preserved records the package keeps and sorts every record by identity; gives
  // the preserved resources to carry, joined with those the records' slots hold.
  Result<PreservedResourceMap> gather_records(const AuthoredGraph& graph) {
    // Identities are taken before preserved records are appended, so the preserved selection is
    // judged against the encoded records only.
    const std::set<AuthoredIdentity> identities = TRY(collect_record_identities(records_));
    PreservedSelection preserved = TRY(collect_preserved(*artwork_.preserved, identities));
    std::ranges::move(preserved.records, std::back_inserter(records_));
    // The sort comes after the append, so preserved records end up among the others in identity
    // order.
    sort_entries(records_);
    if (check_identity_overlap(inventory_, artwork_.drawing_identity, graph.nodes)) return fail(kIdentitiesOverlap);
    return merge_opaque_resources(inventory_, preserved.resources);
  }

  Result<SharedBytes> write_manifest(const EntryPoints& entries, std::span<const PackSegment> pack) const {
    std::vector<std::uint8_t> text;
    text.reserve(128);
    serialize_manifest(PackageManifest{entries.default_output, artwork_.drawing_identity,
                                       metadata_ ? &*metadata_ : nullptr, records_, entries.outputs, pack,
                                       entries.root},
                       text);
    // The serialized text is checked before it is shared, read-only, with the plan.
    TRY(check_written_manifest(text));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(text));
  }

  const Capture& capture_;
  const Artwork& artwork_;
  const CancelFlag& cancel_;
  std::vector<PackageJson> records_;
  PackageInventory inventory_;
  std::optional<PackageJson> metadata_;
};

}  // namespace

bool record_matches(const Output* output, const EffectPhases& pairs, float value) {
  // A null output never matches. Because `==` compares floats, 0.0 matches -0.0, and a NaN value
  // matches nothing.
  return output && output->context.value == value && same_phases(output->context.effect_phases, pairs);
}

Status check_record_kinds(std::span<const PackageJson> records) {
  for (const PackageJson& record : records) {
    const PackageJson* type = record.find("type");
    if (!type || !type->if_string()) return fail(kMissingAuthoredType);
    // A record of an unknown kind passes without the context check.
    if (find_record_kind(*type->if_string())) TRY(check_record_context(record, RecordContext::Package));
  }
  return {};
}

Result<PackagePlan> save_package(const Capture& capture, std::optional<PreviewRendition> preview,
                                 const CancelFlag& cancel) {
  // The planner is a temporary, so every step's partial state is dropped with it whether the save
  // succeeds or fails.
  return SavePlanner(capture, cancel).plan_package_save(std::move(preview));
}

}  // namespace quib
