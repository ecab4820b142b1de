#pragma once

#include <array>
#include <memory>

#include "layer-core/io/file.h"

namespace quib {

// An owned input file behind an 8192-byte read buffer.
class BufferedReader {
 public:
  static constexpr std::size_t kCapacity = 8192;

  explicit BufferedReader(std::unique_ptr<InputFile> file);

  // Reads up to dest.size() bytes. A request of at least the capacity that finds the
  // buffer empty goes straight to the file.
  Result<std::size_t> read(std::span<std::uint8_t> dest);
  // Reads exactly dest.size() bytes, or fails with "failed to fill whole buffer".
  Status read_exact(std::span<std::uint8_t> dest);

  // Bytes held in the buffer and not yet read.
  std::size_t buffered() const { return filled_ - consumed_; }
  void discard_buffer() { consumed_ = filled_ = 0; }
  // The position of the next byte this reader delivers: the file position less the buffered bytes.
  Result<std::uint64_t> logical_position();
  // Seeks the file itself and empties the buffer.
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset);
  // Passes over the next `count` bytes (at most INT64_MAX): inside the buffer when it holds
  // them all, so that a walk over many small records reads each byte of the file once;
  // otherwise as seek(SeekOrigin::Current, count).
  Status skip(std::uint64_t count);

  InputFile& file() { return *file_; }
  // Closes the input; the reader must not be used afterwards.
  void close() { file_.reset(); }
  bool is_open() const { return file_ != nullptr; }

 private:
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<std::array<std::uint8_t, kCapacity>> buffer_;
  std::size_t consumed_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace quib
