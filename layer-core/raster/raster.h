#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "layer-core/base/publication_cell.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/raster_revision.h"

namespace quib {

// The editable pixel store of a paint or coverage source: its current revision in a
// publication cell, published exactly once.
struct Raster {
  PublicationCell<RasterRevision> revision;
  // From the content counter, which contents and rasters share.
  std::uint64_t raster_id = 0;
  // The raster's recorded size, which memory accounting charges while nothing is published.
  std::uint64_t size_figure = 0;
  std::uint64_t limit_figure = 0;
};

// Reports one buffer (identity, bytes) of an object attached to a raster.
using AttachedBufferReport = std::function<void(std::uint64_t identity, std::uint64_t bytes)>;

// An object attached to a raster that holds buffers of its own.
class RasterAttachment {
 public:
  virtual ~RasterAttachment() = default;
  virtual void report_memory(const AttachedBufferReport& report) const = 0;
};

// The object a raster travels with: a locked, optional attachment, empty at creation.
class RasterLinkedState {
 public:
  void attach(std::shared_ptr<const RasterAttachment> attachment) {
    std::lock_guard guard(lock_);
    attachment_ = std::move(attachment);
  }
  friend std::shared_ptr<const RasterAttachment> raster_linked_state(const RasterLinkedState& state);

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const RasterAttachment> attachment_;
};

struct NewRaster {
  std::shared_ptr<Raster> raster;
  std::shared_ptr<RasterLinkedState> linked_state;
};

inline constexpr std::uint64_t kNewRasterSizeFigure = 268435456;

// A new raster with the given first revision published, and its empty linked state.
NewRaster new_raster_revision(RasterRevision first);

// Publishes a revision or a failure; refused once something is published.
Status publish_raster_revision(Raster& raster, Result<std::shared_ptr<const RasterRevision>> outcome);

// None while unpublished, else the shared revision or a copy of the failure text.
std::optional<Result<std::shared_ptr<const RasterRevision>>> published_revision(const Raster& raster);

// A revision is published and it holds no planes and no watercolor state.
bool raster_revision_idle(const Raster& raster);

// A new shared reference to what the linked state holds, if anything.
std::shared_ptr<const RasterAttachment> raster_linked_state(const RasterLinkedState& state);

}  // namespace quib
