/*
 * Counts the image items a reader would see as separate top-level images. An item counts when it
 * is not hidden, has an image type, and no auxl, thmb or dimg reference marks it as serving
 * another image. The chosen item counts even if it serves another image. The reference scan builds
 * a sorted id list, so each item is checked by binary search.
 */
#include "layer-photo/photo/heif/avif_top_level_items.h"

#include <algorithm>
#include <vector>

namespace quib {
namespace {

bool is_image_type(const FourCc& type) {
  // Items of any other type are never counted.
  return type == four_cc("av01") || type == four_cc("hvc1") || type == four_cc("grid") || type == four_cc("iden");
}

// The auxiliary images and thumbnails (the from-items of `auxl` and `thmb`) and the inputs of
// derivations (listed by `dimg`), sorted.
std::vector<std::uint32_t> items_serving_another_image(std::span<const ItemReference> references) {
  std::vector<std::uint32_t> ids;
  for (const ItemReference& reference : references) {
    const FourCc& type = reference.reference_type;
    if (type == four_cc("auxl") || type == four_cc("thmb")) ids.push_back(reference.from_id);
    // For dimg the serving items are the to-ids, the derivation's inputs. Repeated ids stay in the
    // list, which does not affect the binary search.
    if (type == four_cc("dimg")) ids.insert(ids.end(), reference.to_ids.begin(), reference.to_ids.end());
  }
  std::ranges::sort(ids);
  return ids;
}

}  // namespace

std::uint64_t avif_count_top_level_items(std::span<const ItemInfo> item_infos, std::uint32_t chosen_id,
                                         std::span<const ItemReference> references) {
  const std::vector<std::uint32_t> serving = items_serving_another_image(references);
  return static_cast<std::uint64_t>(std::ranges::count_if(item_infos, [&](const ItemInfo& info) {
    // The hidden and type checks come first, so even the chosen item is skipped when it fails
    // them.
    if (info.hidden || !is_image_type(info.item_type)) return false;
    return info.item_id == chosen_id || !std::ranges::binary_search(serving, info.item_id);
  }));
}

}  // namespace quib
