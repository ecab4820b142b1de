/*
 * Collects small writes in a buffer of up to 8192 bytes and passes them to the output file in as
 * few calls as it accepts. A write that would overflow the buffer flushes it first, so the bytes
 * keep their order, and a write of at least the capacity then goes straight to the file.
 */
#include "layer-core/io/buffered_writer.h"

namespace quib {

BufferedWriter::BufferedWriter(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {
  buffer_.reserve(kCapacity);
}

BufferedWriter::~BufferedWriter() { (void)flush(); }

Status BufferedWriter::write_to_file(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    std::size_t count = TRY(file_->write(bytes));
    // Without this, a file that accepts nothing would loop forever.
    if (count == 0) return fail(kFailedToWriteWholeBuffer);
    bytes = bytes.subspan(count);
  }
  return {};
}

Status BufferedWriter::write_all(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() > kCapacity) TRY(flush());
  if (bytes.size() >= kCapacity) return write_to_file(bytes);
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return {};
}

Status BufferedWriter::flush() {
  if (buffer_.empty()) return {};
  Status written = write_to_file(buffer_);
  // The buffer is emptied even when the write failed, so bytes not written are dropped, not
  // retried.
  buffer_.clear();
  return written;
}

}  // namespace quib
