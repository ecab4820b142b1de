#pragma once

#include <cstdint>

#include "layer-photo/photo/import_limits.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

inline constexpr char kImageOffsetOutsideFile[] = "Image offset is outside the file";

// A window over the input from the photo's first byte to the end of the file, at most
// codec_budget long. Positions count from the window's start; reads stop at its end and
// seeks must land inside it. A seek forward within the bytes the reader holds passes over
// them in its buffer; any other seek seeks the file and empties the buffer. Owns the input:
// releasing the stream closes the file.
class ImageStream {
 public:
  // Takes the reader over; on failure the input is closed.
  static Result<ImageStream> open(BufferedReader reader, const ImportLimits& limits);

  std::uint64_t start() const { return start_; }
  std::uint64_t len() const { return len_; }
  std::uint64_t pos() const { return pos_; }

  // Up to dest.size() bytes, cut to the window; 0 at its end.
  Result<std::size_t> read(std::span<std::uint8_t> dest);
  // Exactly dest.size() bytes, or "failed to fill whole buffer".
  Status read_exact(std::span<std::uint8_t> dest);
  // Returns the new position. From the start the offset is unsigned.
  Result<std::uint64_t> seek_from_start(std::uint64_t offset);
  Result<std::uint64_t> seek_from_end(std::int64_t offset);
  Result<std::uint64_t> seek_from_current(std::int64_t offset);
  Status seek_relative(std::int64_t offset);
  // The current position, checked to lie inside the window (a seek by 0).
  Result<std::uint64_t> resync();

 private:
  ImageStream(BufferedReader reader, std::uint64_t start, std::uint64_t len)
      : reader_(std::move(reader)), start_(start), len_(len) {}
  Result<std::uint64_t> seek_to(__int128 target);

  BufferedReader reader_;
  std::uint64_t start_;
  std::uint64_t len_;
  std::uint64_t pos_ = 0;
};

}  // namespace quib
