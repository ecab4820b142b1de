#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/io/buffered_writer.h"

namespace quib {

// Carries every byte of an archive to the borrowed output writer, failing with
// "Operation cancelled" when the flag is set before a write or a flush.
class CancellableWriter {
 public:
  CancellableWriter(BufferedWriter& output, const CancelFlag& cancel)
      : output_(&output), cancel_(&cancel) {}

  // An empty write succeeds without a test of the flag.
  Status write_all(std::span<const std::uint8_t> bytes);
  Status flush();

 private:
  BufferedWriter* output_;
  const CancelFlag* cancel_;
};

}  // namespace quib
