#include "layer-photo/photo/heif/avif_top_level_items.h"

#include <algorithm>

namespace quib {
namespace {

bool is_image_type(const FourCc& type) {
  return type == four_cc("av01") || type == four_cc("hvc1") || type == four_cc("grid") || type == four_cc("iden");
}

// An auxiliary image or a thumbnail (the from-item of `auxl` or `thmb`), or an input of a
// derivation (listed by `dimg`).
bool serves_another_image(std::uint32_t id, std::span<const ItemReference> references) {
  return std::ranges::any_of(references, [id](const ItemReference& reference) {
    const FourCc& type = reference.reference_type;
    if (type == four_cc("auxl") || type == four_cc("thmb")) return reference.from_id == id;
    return type == four_cc("dimg") && std::ranges::find(reference.to_ids, id) != reference.to_ids.end();
  });
}

}  // namespace

std::uint64_t avif_count_top_level_items(std::span<const ItemInfo> item_infos, std::uint32_t chosen_id,
                                         std::span<const ItemReference> references) {
  return static_cast<std::uint64_t>(std::ranges::count_if(item_infos, [&](const ItemInfo& info) {
    if (info.hidden || !is_image_type(info.item_type)) return false;
    return info.item_id == chosen_id || !serves_another_image(info.item_id, references);
  }));
}

}  // namespace quib
