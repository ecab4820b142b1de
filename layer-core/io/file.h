#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "layer-core/base/result.h"

namespace quib {

enum class SeekOrigin { Start, End, Current };

// A byte source that can seek: standard input, or bytes in memory for tests and benchmarks.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to dest.size() bytes; 0 means end of file.
  virtual Result<std::size_t> read(std::span<std::uint8_t> dest) = 0;
  // Returns the new absolute position.
  virtual Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) = 0;
};

// A byte sink: standard output, or a test's own sink.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes some of the bytes; returns how many.
  virtual Result<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
};

// The platform's text for a read that ended before the requested bytes arrived.
inline constexpr char kFailedToFillWholeBuffer[] = "failed to fill whole buffer";
// The platform's text for a write that made no progress.
inline constexpr char kFailedToWriteWholeBuffer[] = "failed to write whole buffer";

// Reads from `source` (anything with `Result<std::size_t> read(std::span<std::uint8_t>)`)
// until `dest` is full; a read of 0 bytes before that is "failed to fill whole buffer".
template <typename Source>
Status fill_exactly(Source& source, std::span<std::uint8_t> dest) {
  while (!dest.empty()) {
    std::size_t count = TRY(source.read(dest));
    if (count == 0) return fail(kFailedToFillWholeBuffer);
    dest = dest.subspan(count);
  }
  return {};
}

}  // namespace quib
