#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "layer-core/base/result.h"

namespace quib {

// The system calls on a file descriptor. A call interrupted by a signal is repeated; any
// other failure comes back as the system's text for it.
Result<std::size_t> read_descriptor(int descriptor, std::span<std::uint8_t> dest);
Result<std::size_t> write_descriptor(int descriptor, std::span<const std::uint8_t> bytes);
// `whence` is SEEK_SET, SEEK_CUR or SEEK_END; returns the new position.
Result<std::uint64_t> seek_descriptor(int descriptor, std::int64_t offset, int whence);
void close_descriptor(int descriptor);

}  // namespace quib
