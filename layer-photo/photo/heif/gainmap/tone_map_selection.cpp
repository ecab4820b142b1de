#include "layer-photo/photo/heif/gainmap/tone_map_selection.h"

#include <algorithm>

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-photo/photo/heif/box/box_walk.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/container/item_references.h"
#include "layer-photo/photo/gainmap/iso21496_metadata.h"

namespace quib {
namespace {

// Whether some `altr` group lists the tone map before the primary item; the primary may be
// listed once over all groups.
Result<bool> preferred_by_alternative_group(const HeifContainer& container, std::uint32_t tone_map_id,
                                            std::uint32_t primary_id, const CancelFlag& cancel) {
  if (!container.group_list) return false;
  bool primary_met = false;
  bool preferred = false;
  BoxCursor cursor(*container.group_list);
  while (!cursor.window().empty()) {
    TRY(check_cancelled(cancel));
    const std::optional<HeifBox> box = TRY(next_box(cursor));
    if (!box || box->type != four_cc("altr")) continue;
    ByteReader reader = metadata_reader(box->payload);
    if (TRY(reader.u32_be()) != 0) return fail(kUnsupportedAvifAlternativeGroup);
    TRY(reader.skip(4));
    const std::uint32_t count = TRY(reader.u32_be());
    if (count > kMaxAlternativeEntities || reader.remaining() != std::uint64_t{count} * 4) {
      return fail(kInvalidAvifAlternativeCount);
    }
    bool tone_map_seen = false;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t entity = TRY(reader.u32_be());
      tone_map_seen = tone_map_seen || entity == tone_map_id;
      if (entity != primary_id) continue;
      if (primary_met) return fail(kDuplicateAvifAlternativeMembership);
      primary_met = true;
      preferred = tone_map_seen;
    }
  }
  return preferred;
}

// The tone map's metadata; none for an alternative tone map of another version.
Result<std::optional<GainMapMetadata>> read_tone_map_metadata(const HeifContainer& container, std::uint32_t id,
                                                              bool is_primary, std::uint64_t budget) {
  const ItemData data = TRY(read_item_data(container, id, std::min(budget, kMaxToneMapPayload)));
  const std::span<const std::uint8_t> bytes = data.bytes();
  if (bytes.empty()) return fail(kInvalidAvifToneMapMetadata);
  std::optional<GainMapMetadata> metadata;
  if (bytes[0] == 0) metadata = TRY(parse_iso21496_metadata(bytes.subspan(1), false));
  if (!metadata && is_primary) return fail(kUnsupportedPrimaryToneMapVersion);
  return metadata;
}

// The selection `tone_map_id` makes, or none when it does not concern the primary image.
Result<std::optional<ToneMapSelection>> examine_tone_map(const HeifContainer& container, std::uint32_t tone_map_id,
                                                         std::uint32_t primary_id, std::uint64_t budget,
                                                         const CancelFlag& cancel) {
  const bool is_primary = tone_map_id == primary_id;
  const std::span<const std::uint32_t> inputs = TRY(single_reference(container, tone_map_id, four_cc("dimg")));
  if (inputs.empty()) {
    if (is_primary) return fail(kInvalidAvifToneMapDerivation);
    return std::nullopt;
  }
  if (!is_primary && inputs[0] != primary_id) return std::nullopt;
  if (inputs.size() != 2 || inputs[0] == inputs[1] || inputs[0] == tone_map_id || inputs[1] == tone_map_id) {
    return fail(kInvalidAvifToneMapDerivation);
  }
  if (!is_primary && !TRY(preferred_by_alternative_group(container, tone_map_id, primary_id, cancel))) {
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
  for (const ItemInfo& info : container.item_infos) {
    TRY(check_cancelled(cancel));
    if (info.item_type != four_cc("tmap")) continue;
    const std::optional<ToneMapSelection> selection =
        TRY(examine_tone_map(container, info.item_id, primary_id, budget, cancel));
    if (!selection) continue;
    if (selected) return fail(kAmbiguousAvifHdrAlternatives);
    selected = selection;
  }
  return selected;
}

}  // namespace quib
