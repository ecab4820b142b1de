#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quib {

// Inflates the zlib stream of a PNG chunk into at most `limit` bytes; none when the stream
// is damaged or incomplete, or its output would exceed the limit. Bytes after the end of
// the stream are ignored.
std::optional<std::vector<std::uint8_t>> inflate_chunk_stream(std::span<const std::uint8_t> stream,
                                                              std::uint64_t limit);

}  // namespace quib
