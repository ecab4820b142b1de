#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

// A raw deflate stream (no zlib or gzip wrapper) at compression level 6 into memory,
// fed piece by piece. The output is sized for the whole input up front.
class RawDeflater {
 public:
  // `total_input` is the number of bytes that will be fed in all.
  static Result<RawDeflater> start(std::uint64_t total_input);

  Status write(std::span<const std::uint8_t> piece);
  // Ends the stream and hands over the compressed bytes.
  Result<std::vector<std::uint8_t>> finish();

 private:
  struct StreamEnd {
    void operator()(z_stream* stream) const;
  };
  // zlib's state points back at its z_stream, so the stream stays in one place.
  using Stream = std::unique_ptr<z_stream, StreamEnd>;

  RawDeflater(Stream stream, std::vector<std::uint8_t> output)
      : stream_(std::move(stream)), output_(std::move(output)) {}
  Status run(std::span<const std::uint8_t> piece, int flush);

  Stream stream_;
  std::vector<std::uint8_t> output_;
};

}  // namespace quib
