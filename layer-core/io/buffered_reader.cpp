/*
 * Serves reads from an 8192-byte buffer in front of an owned input file, where consumed_ and
 * filled_ bound the unread window. read refills only once the window is empty. seek, skip and
 * logical_position correct for unread bytes, so positions follow what the caller has taken rather
 * than what the file has delivered.
 */
#include "layer-core/io/buffered_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "layer-core/base/invariant.h"

namespace quib {

BufferedReader::BufferedReader(std::unique_ptr<InputFile> file)
    : file_(std::move(file)), buffer_(std::make_unique<std::array<std::uint8_t, kCapacity>>()) {}

Result<std::size_t> BufferedReader::read(std::span<std::uint8_t> dest) {
  if (buffered() == 0) {
    // A large request on an empty buffer skips the copy through the buffer.
    if (dest.size() >= kCapacity) return file_->read(dest);
    discard_buffer();
    // A refill of 0 bytes at end of file leaves the window empty, so this read returns 0.
    filled_ = TRY(file_->read(*buffer_));
  }
  std::size_t count = std::min(buffered(), dest.size());
  std::memcpy(dest.data(), buffer_->data() + consumed_, count);
  consumed_ += count;
  return count;
}

Status BufferedReader::read_exact(std::span<std::uint8_t> dest) {
  return fill_exactly(*this, dest);
}

Result<std::uint64_t> BufferedReader::logical_position() {
  std::uint64_t file_position = TRY(file_->seek(SeekOrigin::Current, 0));
  // For example, a file position of 10000 with 3000 bytes still buffered gives 7000; the min keeps
  // the result from wrapping below zero.
  return file_position - std::min<std::uint64_t>(file_position, buffered());
}

Result<std::uint64_t> BufferedReader::seek(SeekOrigin origin, std::int64_t offset) {
  // The file is ahead of the caller by the buffered bytes: with 100 buffered, a relative seek of
  // +50 moves the file by -50.
  if (origin == SeekOrigin::Current) offset -= static_cast<std::int64_t>(buffered());
  discard_buffer();
  return file_->seek(origin, offset);
}

Status BufferedReader::skip(std::uint64_t count) {
  if (count <= buffered()) {
    consumed_ += static_cast<std::size_t>(count);
    return {};
  }
  require_invariant(count <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}, "skip within a file's offsets");
  TRY(seek(SeekOrigin::Current, static_cast<std::int64_t>(count)));
  return {};
}

}  // namespace quib
