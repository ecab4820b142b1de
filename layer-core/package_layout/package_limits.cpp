/*
 * Answers whether an artwork's package would stay within the manifest limits, without saving, by
 * building the manifest a save would write with every number at its widest. check_package_limits
 * first asks measurable, which passes over an artwork with pending edits or with a raster that has
 * no published revision. Otherwise worst_case_manifest takes the records, photo metadata and
 * worst-case descriptors from dry_run_content, gives the default output a worst-case preview and
 * assembles the members. The manifest's text length is compared with the bound, and the manifest
 * is then validated under the manifest limits.
 */
#include "layer-core/package_layout/package_limits.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "layer-core/artwork/paint_operation.h"
#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_layout/manifest.h"
#include "layer-core/package_layout/resource_descriptors.h"
#include "layer-core/package_records/manifest_validation.h"
#include "layer-core/package_records/record_identities.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/photo_metadata_resources.h"
#include "layer-core/package_resources/preserved_resources.h"
#include "layer-core/record_encoding/artwork_record_walk.h"

namespace quib {
namespace {

constexpr char kMissingRoot[] = "Missing root";

// The preview a save may add stands for one with sides of three digits.
constexpr std::uint32_t kWorstCasePreviewSide = 512;

template <typename Source>
bool any_edit_in_progress(const HandleTable<Source>& sources) {
  // Slots without an object are skipped, and one live source with pending edits is enough for
  // true.
  return std::ranges::any_of(sources.slots(),
                             [](const auto& slot) { return slot.object && has_pending_edits(slot.object->pending_edits); });
}

// False when a source's raster has no published revision yet; a raster's recorded failure
// is the error.
template <typename Source>
Result<bool> rasters_published(const HandleTable<Source>& sources) {
  for (const auto& slot : sources.slots()) {
    if (!slot.object) continue;
    // An empty optional means no revision is published yet, which answers false. A present value
    // is itself a Result, and TRY turns a recorded raster failure into this function's error.
    auto published = published_revision(*slot.object->tiles.raster);
    if (!published) return false;
    TRY(std::move(*published));
  }
  return true;
}

Result<bool> measurable(const Artwork& artwork) {
  if (has_edit_in_progress(artwork)) return false;
  // Short-circuits: coverage rasters are checked only once every paint raster is published, and
  // neither is checked while an edit is pending.
  return TRY(rasters_published(artwork.paint_sources)) && TRY(rasters_published(artwork.coverage_sources));
}

// Copies the map's values in the map's own order, so the preserved descriptors follow that order.
std::vector<std::shared_ptr<const PreservedResource>> resources_of(const PreservedResourceMap& map) {
  std::vector<std::shared_ptr<const PreservedResource>> resources;
  for (const auto& [identity, resource] : map) resources.push_back(resource);
  return resources;
}

// The records a save would write, with the preserved records it keeps, and the worst-case
// descriptors of every resource it would carry.
struct DryRunContent {
  std::vector<PackageJson> records;
  std::vector<PackageJson> descriptors;
  std::optional<PackageJson> metadata;
};

Result<DryRunContent> dry_run_content(const Artwork& artwork) {
  const CancelFlag never_set;
  // The flag is never set, so this encoding cannot stop part way. Records are encoded into a fresh
  // inventory, as a save would encode them.
  ArtworkRecords walked =
      TRY(encode_artwork_records(artwork, never_set, new_package_inventory(true, RecordContext::Private)));
  DryRunContent content{std::move(walked.records), {}, TRY(write_photo_metadata_record(artwork, walked.inventory))};
  // Only preserved content that fits the identities of the freshly encoded records is kept, and
  // its records are appended after the encoded ones.
  PreservedSelection preserved =
      TRY(collect_preserved(*artwork.preserved, collect_valid_identities(content.records)));
  std::ranges::move(preserved.records, std::back_inserter(content.records));
  const PreservedResourceMap joined = TRY(merge_opaque_resources(walked.inventory, preserved.resources));
  // Descriptors for the walked inventory come first, then those for the merged preserved map, and
  // that is their order in "resources".
  estimate_resource_descriptors(walked.inventory.resources, content.descriptors);
  estimate_preserved_descriptors(resources_of(joined), content.descriptors);
  return content;
}

// The manifest a save would write, every count and offset at its widest and the default
// output showing a preview.
Result<PackageJson> worst_case_manifest(const Artwork& artwork) {
  DryRunContent content = TRY(dry_run_content(artwork));
  PackageJson default_output = TRY(slot_reference(artwork.outputs, artwork.default_output, kMissingDefaultOutput));
  // The dereference relies on the slot_reference call above, which fails first when the default
  // output has no identity. 512 has three digits, like any side from 100 to 999, so the size text
  // is as wide as such a preview's.
  if (PackageJson* record = find_record_by_id(content.records, *artwork.outputs.identity_of(artwork.default_output)))
    set_preview_representation(*record, kWorstCasePreviewSide, kWorstCasePreviewSide);
  PackageJson root = TRY(slot_reference(artwork.compositions, artwork.root_composition, kMissingRoot));
  PackageJson value = PackageJson::object();
  // Members are added in ascending key order, the order serialize_manifest writes them in.
  // "metadata" is added only when photo metadata was produced.
  PackageJson::Object& manifest = *value.if_object();
  manifest.emplace("default_output", std::move(default_output));
  manifest.emplace("document", PackageJson::text(artwork.drawing_identity.hex()));
  manifest.emplace("format", PackageJson::text(kManifestFormat));
  if (content.metadata) manifest.emplace("metadata", std::move(*content.metadata));
  manifest.emplace("objects", PackageJson::array(std::move(content.records)));
  manifest.emplace("outputs", PackageJson::array(live_output_references(artwork)));
  manifest.emplace("resources", PackageJson::array(std::move(content.descriptors)));
  manifest.emplace("root", std::move(root));
  manifest.emplace("version", PackageJson::unsigned_integer(kManifestVersion));
  return value;
}

}  // namespace

bool has_edit_in_progress(const Artwork& artwork) {
  return any_edit_in_progress(artwork.paint_sources) || any_edit_in_progress(artwork.coverage_sources);
}

Status check_package_limits(const Artwork& artwork, const PublishLimits& limits) {
  // An artwork that cannot be measured yet passes, because the empty status is success.
  if (!TRY(measurable(artwork))) return {};
  const PackageJson manifest = TRY(worst_case_manifest(artwork));
  // Example: a publish limit of 10'000'000 gives that bound, while one of 100'000'000 is capped at
  // 67'108'864.
  const std::uint64_t bound = std::min(limits.max_manifest_bytes, kManifestTextLimit);
  if (package_json_text_length(manifest) > bound) return fail(kManifestExceedsPackageLimit);
  ManifestLimits manifest_limits;
  // Only the text bound is replaced. The object, resource and reference-step counts keep their
  // defaults.
  manifest_limits.text_bytes = bound;
  return validate_manifest(manifest, manifest_limits);
}

}  // namespace quib
