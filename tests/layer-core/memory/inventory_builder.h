#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "layer-core/memory/memory_inventory.h"
#include "layer-core/raster/raster.h"
#include "layer-core/raster/raster_tile.h"

namespace quib::testing {

// A resident tile whose buffer holds `bytes` bytes.
std::shared_ptr<const RasterTile> resident_tile(std::size_t bytes);
// A second tile (its own identity) stored in the same cell as `other`.
std::shared_ptr<const RasterTile> tile_sharing_cell(const RasterTile& other);
// A resident tile read from a package: its entry names a retained buffer of `retained_size`
// bytes whose owner is `owner`.
std::shared_ptr<const RasterTile> package_tile(std::size_t bytes, std::uint64_t retained_identity,
                                               std::uint64_t retained_size,
                                               const std::shared_ptr<const void>& owner);

// What a tile slot of a revision holds: a tile, nothing yet, or a failure text.
struct EmptySlot {};
using SlotContent = std::variant<std::shared_ptr<const RasterTile>, EmptySlot, std::string>;

// A raster whose first revision (fresh plane records) holds the slots in a row of paint tiles.
NewRaster raster_with_slots(const std::vector<SlotContent>& slots);
// A raster with nothing published.
NewRaster unpublished_raster();
// A raster whose publication failed.
NewRaster failed_raster();

// A retained buffer of a fixed size.
class FixedRetainedBuffer final : public RetainedBufferOwner {
 public:
  explicit FixedRetainedBuffer(std::uint64_t size) : size_(size) {}
  std::uint64_t retained_size() const override { return size_; }

 private:
  std::uint64_t size_;
};

// An attached object reporting a fixed list of (identity, bytes) buffers.
class FixedAttachment final : public RasterAttachment {
 public:
  explicit FixedAttachment(std::vector<std::pair<std::uint64_t, std::uint64_t>> buffers)
      : buffers_(std::move(buffers)) {}
  void report_memory(const AttachedBufferReport& report) const override {
    for (auto [identity, bytes] : buffers_) report(identity, bytes);
  }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> buffers_;
};

// Builds the inventory a drawing measurement would hand over.
class InventoryBuilder {
 public:
  InventoryBuilder& tile(std::shared_ptr<const RasterTile> tile, bool marked = false);
  InventoryBuilder& raster(const NewRaster& raster, bool marked = false);
  InventoryBuilder& retained(std::uint64_t identity, std::uint64_t size, bool marked = false);
  InventoryBuilder& object_bytes(std::uint64_t total, std::uint64_t marked);
  MemoryInventory build() const { return inventory_; }

 private:
  MemoryInventory inventory_;
};

}  // namespace quib::testing
