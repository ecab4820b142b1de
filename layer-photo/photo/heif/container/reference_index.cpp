/*
 * Builds and searches a lookup of item references. `index_references` turns each reference into
 * one key for its from-item and one key per listed to-item, each key holding the reference's
 * position in the input. Both lists are sorted, and `references_from` and `references_to`
 * binary-search them by type and item.
 */
#include "layer-photo/photo/heif/container/reference_index.h"

#include <algorithm>
#include <new>
#include <tuple>

#include "layer-photo/photo/heif/box/metadata_budget.h"

namespace quib {
namespace {

// The keys of one type and item: the references' order decides nothing here.
bool precedes(const ReferenceKey& a, const ReferenceKey& b) {
  // Leaving `reference` out of the comparison lets `equal_range` return every key of one type and
  // item as a single range.
  return std::tie(a.type, a.item_id) < std::tie(b.type, b.item_id);
}

std::span<const ReferenceKey> keys_of(const std::vector<ReferenceKey>& keys, std::uint32_t item_id,
                                      const FourCc& type) {
  // The probe key's `reference` of 0 is ignored by `precedes`.
  const auto [first, last] = std::equal_range(keys.begin(), keys.end(), ReferenceKey{type, item_id}, precedes);
  return {first, last};
}

}  // namespace

Result<ReferenceIndex> index_references(std::span<const ItemReference> references) {
  std::size_t listed = 0;
  for (const ItemReference& reference : references) listed += reference.to_ids.size();
  ReferenceIndex index;
  try {
    // Both vectors are sized up front, so the `push_back` calls below do not reallocate and the
    // only allocation failure is caught here.
    index.by_from.reserve(references.size());
    index.by_to.reserve(listed);
  } catch (const std::bad_alloc&) {
    return fail(kAvifMetadataAllocationFailed);
  }
  // The parse keeps at most 65,536 records, so an index fits in 32 bits.
  for (std::uint32_t i = 0; i < references.size(); ++i) {
    const ItemReference& reference = references[i];
    index.by_from.push_back({reference.reference_type, reference.from_id, i});
    for (const std::uint32_t to_id : reference.to_ids) index.by_to.push_back({reference.reference_type, to_id, i});
  }
  // The default ordering compares type, item, then position, so keys of one type and item end up
  // in the order of `references`.
  std::ranges::sort(index.by_from);
  std::ranges::sort(index.by_to);
  // After sorting, a to-item listed twice by one reference gives two equal neighbouring keys, and
  // `unique` keeps one of them.
  const auto repeated = std::ranges::unique(index.by_to);
  index.by_to.erase(repeated.begin(), repeated.end());
  return index;
}

std::span<const ReferenceKey> references_from(const ReferenceIndex& index, std::uint32_t from_id,
                                              const FourCc& type) {
  return keys_of(index.by_from, from_id, type);
}

std::span<const ReferenceKey> references_to(const ReferenceIndex& index, std::uint32_t to_id,
                                            const FourCc& type) {
  return keys_of(index.by_to, to_id, type);
}

}  // namespace quib
