/*
 * Creates rasters, publishes their revision and reads it back, and guards the optional attachment
 * that travels with a raster. A new raster takes its identity from the content counter and
 * publishes its first revision at once, so any later publish on it is refused.
 */
#include "layer-core/raster/raster.h"

#include <limits>

#include "layer-core/base/invariant.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

NewRaster new_raster_revision(RasterRevision first) {
  auto raster = std::make_shared<Raster>();
  raster->raster_id = next_raster_content_id();
  raster->size_figure = kNewRasterSizeFigure;
  raster->limit_figure = std::numeric_limits<std::uint64_t>::max();
  Status published = publish_raster_revision(
      *raster, std::make_shared<const RasterRevision>(std::move(first)));
  // Publishing into a freshly made cell must succeed; if it does not, the process stops with this
  // text.
  require_invariant(published.has_value(), "new revision");
  return {std::move(raster), std::make_shared<RasterLinkedState>()};
}

Status publish_raster_revision(Raster& raster, Result<std::shared_ptr<const RasterRevision>> outcome) {
  return raster.revision.publish(std::move(outcome));
}

std::optional<Result<std::shared_ptr<const RasterRevision>>> published_revision(const Raster& raster) {
  return raster.revision.current();
}

bool raster_revision_idle(const Raster& raster) {
  std::optional<Result<std::shared_ptr<const RasterRevision>>> current = published_revision(raster);
  // An unpublished raster and a raster whose published outcome is a failure are both reported as
  // not idle.
  if (!current || !current->has_value()) return false;
  const RasterRevision& revision = ***current;
  return revision.planes.empty() && !revision.watercolor;
}

std::shared_ptr<const RasterAttachment> raster_linked_state(const RasterLinkedState& state) {
  std::lock_guard guard(state.lock_);
  return state.attachment_;
}

}  // namespace quib
