/*
 * Checks vector content for consistency using only each chunk's precomputed summary, and compares
 * two contents for equality. The container-depth walk runs first, then the item-identity pass.
 * Their combined verdict is stored in the content once and returned by reference afterwards.
 */
#include "layer-core/artwork/vector_content.h"

#include <algorithm>
#include <unordered_set>

namespace quib {
namespace {

// The container walk over the chunks' summaries: the depth each chunk starts at.
Status check_container_balance(const std::vector<std::shared_ptr<const VectorChunk>>& chunks) {
  // This is the absolute depth at the start of the current chunk, summed from earlier chunks'
  // depth changes. For example, changes of +2, -1 and -1 start the chunks at depths 0, 2 and 1,
  // and end the walk at 0.
  std::int64_t depth = 0;
  for (const auto& chunk : chunks) {
    const VectorChunkSummary& summary = chunk->summary;
    std::int64_t lowest = 0;
    // The chunk's lowest point, made absolute, must not go below zero. For example, depth 1 with
    // lowest_depth -2 means an end marker has no matching begin.
    if (__builtin_add_overflow(depth, summary.lowest_depth, &lowest) || lowest < 0)
      return fail(kUnbalancedEndMarker);
    std::int64_t unknown = 0;
    // An unknown container must open at absolute depth 0, outside every other container. Depth 1
    // with unknown_depth 0 gives 1 and fails.
    if (summary.opens_unknown &&
        (__builtin_add_overflow(depth, summary.unknown_depth, &unknown) || unknown >= 1))
      return fail(kUnknownContainerContents);
    if (__builtin_add_overflow(depth, summary.depth_change, &depth)) return fail(kUnbalancedEndMarker);
  }
  // Every container opened across the chunks must be closed by the last chunk.
  if (depth != 0) return fail(kUnbalancedEndMarker);
  return {};
}

Status check_item_identities(const std::vector<std::shared_ptr<const VectorChunk>>& chunks) {
  std::size_t entries = 0;
  for (const auto& chunk : chunks) entries += chunk->summary.item_identities.size();
  std::unordered_set<std::uint64_t> seen;
  // Sizing the set for the total entry count up front avoids rehashing during the pass.
  seen.reserve(entries);
  for (const auto& chunk : chunks) {
    const VectorChunkSummary& summary = chunk->summary;
    // A chunk's decode error is reported before its own identities are checked, but a duplicate
    // among earlier chunks is reported first.
    if (summary.decode_error) return fail(*summary.decode_error);
    for (const auto& entry : summary.item_identities)
      if (!seen.insert(entry[0]).second) return fail(kDuplicateItemIdentity);
  }
  return {};
}

bool same_slot(const VectorSlot& a, const VectorSlot& b) {
  if (a.index() != b.index()) return false;
  if (const ContentRef* image = std::get_if<ContentRef>(&a)) return raster_content_eq(*image, std::get<ContentRef>(b));
  const auto& left = std::get<std::shared_ptr<const PreservedResource>>(a);
  const auto& right = std::get<std::shared_ptr<const PreservedResource>>(b);
  return left == right || opaque_resource_eq(*left, *right);
}

}  // namespace

const Status& check_vector_chunks(const VectorContent& content) {
  // call_once makes concurrent first callers wait for a single run. The identity pass runs only
  // when the balance pass succeeds, so the first failure found is the one kept.
  std::call_once(content.verdict_once_, [&content] {
    content.verdict_ = check_container_balance(content.chunks_);
    if (content.verdict_) content.verdict_ = check_item_identities(content.chunks_);
  });
  return content.verdict_;
}

bool vector_content_eq(const VectorContent& a, const VectorContent& b) {
  if (&a == &b) return true;
  // The cheap counter comparison comes first. Chunks match when they are the same shared chunk or
  // vector_chunk_eq holds.
  return a.next_item() == b.next_item() &&
         std::equal(a.slots().begin(), a.slots().end(), b.slots().begin(), b.slots().end(), same_slot) &&
         std::equal(a.chunks().begin(), a.chunks().end(), b.chunks().begin(), b.chunks().end(),
                    [](const auto& x, const auto& y) { return x == y || vector_chunk_eq(*x, *y); });
}

}  // namespace quib
