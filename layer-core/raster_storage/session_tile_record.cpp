/*
 * Copies a session tile record's location pointer under the record's lock.
 */
#include "layer-core/raster_storage/session_tile_record.h"

namespace quib {

std::shared_ptr<const SessionTileLocation> lock_session_store(const SessionTileRecord& record) {
  std::lock_guard guard(record.lock_);
  return record.location_;
}

}  // namespace quib
