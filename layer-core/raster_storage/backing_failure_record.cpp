/*
 * Keeps, under a mutex, the first failure reported for a package backing. The memory-limit text is
 * handed back but never kept, so a later failure can still stick.
 */
#include "layer-core/raster_storage/backing_failure_record.h"

namespace quib {

std::string record_backing_failure(BackingFailureRecord& record, std::string text) {
  std::lock_guard guard(record.lock_);
  if (!record.failure_ && text != kDrawingExceedsMemoryLimit) record.failure_ = std::move(text);
  return record.failure_ ? *record.failure_ : text;
}

std::optional<std::string> backing_failure(const BackingFailureRecord& record) {
  std::lock_guard guard(record.lock_);
  return record.failure_;
}

}  // namespace quib
