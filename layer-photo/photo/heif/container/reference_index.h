#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-photo/photo/heif/box/four_cc.h"
#include "layer-photo/photo/heif/container/item_records.h"
#include "layer-core/base/result.h"

namespace quib {

// One reference seen from one of its items: its type, that item and its place among the
// container's references.
struct ReferenceKey {
  FourCc type{};
  std::uint32_t item_id = 0;
  std::uint32_t reference = 0;

  auto operator<=>(const ReferenceKey&) const = default;
};

// The references ordered for lookups by item, so that one lookup costs a search and the
// references it finds, not a walk over all of them. Within one type and item the keys keep
// the references' file order.
struct ReferenceIndex {
  // One key per reference, for its from-item.
  std::vector<ReferenceKey> by_from;
  // One key per item a reference lists; an item listed twice by one reference counts once.
  std::vector<ReferenceKey> by_to;
};

// Fails with "AVIF metadata allocation failed" when memory runs out.
Result<ReferenceIndex> index_references(std::span<const ItemReference> references);

// The keys of the references of `type` from `from_id`, in file order.
std::span<const ReferenceKey> references_from(const ReferenceIndex& index, std::uint32_t from_id,
                                              const FourCc& type);

// The keys of the references of `type` that list `to_id`, in file order.
std::span<const ReferenceKey> references_to(const ReferenceIndex& index, std::uint32_t to_id,
                                            const FourCc& type);

}  // namespace quib
