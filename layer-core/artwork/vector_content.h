#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

#include "layer-core/artwork/preserved_content.h"
#include "layer-core/artwork/vector_items.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// What a slot of vector content holds: an image, or a resource preserved from an earlier package.
using VectorSlot = std::variant<ContentRef, std::shared_ptr<const PreservedResource>>;

// The items of vector content in chunks, the contents its slots refer to, and the number
// the next new item will receive. Immutable and shared; the verdict of its chunk check is
// computed once, on first use, and kept with it.
class VectorContent {
 public:
  VectorContent(std::vector<std::shared_ptr<const VectorChunk>> chunks, std::vector<VectorSlot> slots,
                std::uint64_t next_item)
      : chunks_(std::move(chunks)), slots_(std::move(slots)), next_item_(next_item) {}
  VectorContent(const VectorContent&) = delete;
  VectorContent& operator=(const VectorContent&) = delete;

  const std::vector<std::shared_ptr<const VectorChunk>>& chunks() const { return chunks_; }
  const std::vector<VectorSlot>& slots() const { return slots_; }
  std::uint64_t next_item() const { return next_item_; }

 private:
  friend const Status& check_vector_chunks(const VectorContent& content);

  std::vector<std::shared_ptr<const VectorChunk>> chunks_;
  std::vector<VectorSlot> slots_;
  std::uint64_t next_item_;
  mutable std::once_flag verdict_once_;
  mutable Status verdict_;
};

// A vector object: one shared vector content.
struct VectorObject {
  std::shared_ptr<const VectorContent> content;
};

inline constexpr char kUnbalancedEndMarker[] = "Unbalanced end marker";
inline constexpr char kUnknownContainerContents[] = "Contents of unknown containers stay uninterpreted";
inline constexpr char kDuplicateItemIdentity[] = "Duplicate item identity";

// Whether the chunks form a consistent whole, from their summaries: containers balanced
// across chunk boundaries, no container of unknown type opened inside another container,
// no chunk that failed to decode, no item id used twice. Computed on the first call
// (concurrent first callers wait for it) and answered unchanged afterwards.
const Status& check_vector_chunks(const VectorContent& content);

// The same shared content, or equal next-item counters, slots and chunks.
bool vector_content_eq(const VectorContent& a, const VectorContent& b);

}  // namespace quib
