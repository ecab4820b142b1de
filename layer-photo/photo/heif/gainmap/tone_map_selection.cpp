/*
 * Finds the one tone-map item that gives an HDR rendition of the primary image.
 * parse_alternative_groups goes through every `tmap` item, and examine_tone_map checks that item's
 * `dimg` inputs, with the base first and the gain map second. For a tone map other than the
 * primary, it then asks AlternativePreferences whether an `altr` group lists it ahead of the
 * primary, and reads its metadata. AlternativePreferences walks the group list at most once and
 * keeps the sorted result or its error for every later question. A second tone map that qualifies
 * fails the whole parse as ambiguous.
 */
#include "layer-photo/photo/heif/gainmap/tone_map_selection.h"

#include <algorithm>
#include <vector>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/item_references.h"
#include "layer-photo/photo/gainmap/iso21496_metadata.h"

namespace quib {
namespace {

// The entities that the `altr` group listing the primary item names before it, in no order;
// none when no group lists the primary. The primary may be listed once over all groups.
Result<std::vector<std::uint32_t>> entities_before_primary(const HeifContainer& container, std::uint32_t primary_id,
                                                           const CancelFlag& cancel) {
  std::vector<std::uint32_t> before;
  // Without a group list nothing is preferred, so only a primary that is itself a `tmap` can yield
  // a selection.
  if (!container.group_list) return before;
  bool primary_met = false;
  std::vector<std::uint32_t> group;
  BoxCursor cursor(*container.group_list);
  while (!cursor.window().empty()) {
    TRY(check_cancelled(cancel));
    const std::optional<HeifBox> box = TRY(next_box(cursor));
    // Boxes of any other type are skipped and the walk goes on until the window is used up.
    if (!box || box->type != four_cc("altr")) continue;
    ByteReader reader = metadata_reader(box->payload);
    // The leading 32-bit word must be zero; any other value is refused as unsupported, and the
    // four bytes after it are skipped unread.
    if (TRY(reader.u32_be()) != 0) return fail(kUnsupportedAvifAlternativeGroup);
    TRY(reader.skip(4));
    const std::uint32_t count = TRY(reader.u32_be());
    // The product is taken in 64 bits so that a huge count cannot wrap. The payload must hold
    // exactly `count` 4-byte entries: a count of 3 needs 12 bytes left, and any extra or missing
    // bytes fail.
    if (count > kMaxAlternativeEntities || reader.remaining() != std::uint64_t{count} * 4) {
      return fail(kInvalidAvifAlternativeCount);
    }
    // `group` is reused for each box, so it only ever holds the entities of the group being read.
    group.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t entity = TRY(reader.u32_be());
      if (entity == primary_id) {
        // Meeting the primary a second time fails, whether it is listed twice in one group or once
        // in each of two groups.
        if (primary_met) return fail(kDuplicateAvifAlternativeMembership);
        primary_met = true;
        // The snapshot holds only entities listed earlier in this group: for the group [7, 3, 1]
        // with primary 1, `before` becomes {7, 3}.
        before = group;
      }
      group.push_back(entity);
    }
  }
  return before;
}

// Whether an alternative group prefers a tone map to the primary item: lists it before the
// primary. The groups are walked once, when first asked; a refusal of that walk is the answer
// to every question.
class AlternativePreferences {
 public:
  AlternativePreferences(const HeifContainer& container, std::uint32_t primary_id, const CancelFlag& cancel)
      : container_(container), primary_id_(primary_id), cancel_(cancel) {}

  Result<bool> prefers(std::uint32_t tone_map_id) {
    if (!preferred_) {
      preferred_ = entities_before_primary(container_, primary_id_, cancel_);
      // The list is sorted only on success, so that binary_search below can answer membership; an
      // error is stored as it is.
      if (*preferred_) std::ranges::sort(**preferred_);
    }
    // A failed walk is replayed as the same error on every call, without walking again.
    if (!*preferred_) return fail(preferred_->error());
    return std::ranges::binary_search(**preferred_, tone_map_id);
  }

 private:
  const HeifContainer& container_;
  std::uint32_t primary_id_;
  const CancelFlag& cancel_;
  // Sorted.
  std::optional<Result<std::vector<std::uint32_t>>> preferred_;
};

// The tone map's metadata; none for an alternative tone map of another version.
Result<std::optional<GainMapMetadata>> read_tone_map_metadata(const HeifContainer& container, std::uint32_t id,
                                                              bool is_primary, std::uint64_t budget) {
  // The payload read is capped at whichever is smaller, the caller's budget or kMaxToneMapPayload.
  const ItemData data = TRY(read_item_data(container, id, std::min(budget, kMaxToneMapPayload)));
  const std::span<const std::uint8_t> bytes = data.bytes();
  if (bytes.empty()) return fail(kInvalidAvifToneMapMetadata);
  std::optional<GainMapMetadata> metadata;
  // The first byte acts as a version. Only version 0 is parsed, from the bytes after it; any other
  // value leaves `metadata` empty.
  if (bytes[0] == 0) metadata = TRY(parse_iso21496_metadata(bytes.subspan(1), false));
  // An unknown version is fatal only for the primary item; an alternative of another version is
  // just not selected.
  if (!metadata && is_primary) return fail(kUnsupportedPrimaryToneMapVersion);
  return metadata;
}

// The selection `tone_map_id` makes, or none when it does not concern the primary image.
Result<std::optional<ToneMapSelection>> examine_tone_map(const HeifContainer& container, std::uint32_t tone_map_id,
                                                         std::uint32_t primary_id, std::uint64_t budget,
                                                         AlternativePreferences& preferences) {
  const bool is_primary = tone_map_id == primary_id;
  const std::span<const std::uint32_t> inputs = TRY(single_reference(container, tone_map_id, four_cc("dimg")));
  // A `tmap` without `dimg` inputs is invalid when it is the primary, and is otherwise ignored.
  if (inputs.empty()) {
    if (is_primary) return fail(kInvalidAvifToneMapDerivation);
    return std::nullopt;
  }
  // A non-primary tone map concerns the primary only when its first input, the base, is the
  // primary item.
  if (!is_primary && inputs[0] != primary_id) return std::nullopt;
  // There must be exactly two distinct inputs, and neither may be the tone map itself.
  if (inputs.size() != 2 || inputs[0] == inputs[1] || inputs[0] == tone_map_id || inputs[1] == tone_map_id) {
    return fail(kInvalidAvifToneMapDerivation);
  }
  // Preferences are asked only after the checks above, so the groups are walked only when some
  // non-primary `tmap` derives from the primary.
  if (!is_primary && !TRY(preferences.prefers(tone_map_id))) {
    return std::nullopt;
  }
  const std::optional<GainMapMetadata> metadata = TRY(read_tone_map_metadata(container, tone_map_id, is_primary, budget));
  if (!metadata) return std::nullopt;
  return ToneMapSelection{.base_item = inputs[0], .gain_map_item = inputs[1], .tone_map_item = tone_map_id,
                          .metadata = *metadata};
}

}  // namespace

Result<std::optional<ToneMapSelection>> parse_alternative_groups(const HeifContainer& container,
                                                                 std::uint32_t primary_id, std::uint64_t budget,
                                                                 const CancelFlag& cancel) {
  std::optional<ToneMapSelection> selected;
  AlternativePreferences preferences(container, primary_id, cancel);
  for (const ItemInfo& info : container.item_infos) {
    TRY(check_cancelled(cancel));
    if (info.item_type != four_cc("tmap")) continue;
    const std::optional<ToneMapSelection> selection =
        TRY(examine_tone_map(container, info.item_id, primary_id, budget, preferences));
    if (!selection) continue;
    // A primary `tmap` together with a preferred alternative also counts as ambiguous.
    if (selected) return fail(kAmbiguousAvifHdrAlternatives);
    selected = selection;
  }
  return selected;
}

}  // namespace quib
