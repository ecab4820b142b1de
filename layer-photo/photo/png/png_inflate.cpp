/*
 * Inflates a zlib stream into a growing vector, 64 KiB at a time. Input is handed over in slices
 * that fit zlib's uInt counter, and the function fails as soon as the output would pass the limit.
 * Inflater ends the stream on every return path.
 */
#include "layer-photo/photo/png/png_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace quib {
namespace {

// An inflate stream that is ended whatever way the caller leaves.
class Inflater {
 public:
  // ok_ stays false when initialisation fails, so the destructor never ends a stream that was
  // never set up.
  Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> inflate_chunk_stream(std::span<const std::uint8_t> stream,
                                                              std::uint64_t limit) {
  Inflater inflater;
  if (!inflater.ok()) return std::nullopt;
  z_stream& z = inflater.stream();
  std::vector<std::uint8_t> output;
  std::array<std::uint8_t, 65536> piece;
  std::span<const std::uint8_t> rest = stream;
  for (;;) {
    if (z.avail_in == 0 && !rest.empty()) {
      // avail_in is a uInt, so a span larger than its maximum is fed in several slices.
      std::size_t take = std::min<std::size_t>(rest.size(), std::numeric_limits<uInt>::max());
      z.next_in = const_cast<Bytef*>(rest.data());
      z.avail_in = static_cast<uInt>(take);
      rest = rest.subspan(take);
    }
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    int status = inflate(&z, Z_NO_FLUSH);
    std::size_t produced = piece.size() - z.avail_out;
    // output never grows past limit, so the subtraction cannot wrap. Example: with a limit of
    // 100000 and 70000 bytes already out, a full 65536-byte piece fails.
    if (produced > limit - output.size()) return std::nullopt;
    output.insert(output.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_STREAM_END) return output;
    if (status != Z_OK) return std::nullopt;
    // No output, no input left and no end of stream: the stream is truncated.
    if (produced == 0 && z.avail_in == 0 && rest.empty()) return std::nullopt;
  }
}

}  // namespace quib
