/*
 * Passes writes and flushes to the borrowed writer only while the cancel flag is clear; an empty
 * write returns before the flag is tested.
 */
#include "layer-core/zip/cancellable_writer.h"

#include "layer-core/zip/cancellable_reader.h"

namespace quib {

Status CancellableWriter::write_all(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  if (cancel_->is_set()) return fail(kOperationCancelled);
  return output_->write_all(bytes);
}

Status CancellableWriter::flush() {
  if (cancel_->is_set()) return fail(kOperationCancelled);
  return output_->flush();
}

}  // namespace quib
