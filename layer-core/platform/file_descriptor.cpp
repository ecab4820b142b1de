/*
 * Thin wrappers over the POSIX descriptor calls; each retries on EINTR and turns other errors into
 * `strerror` text.
 */
#include "layer-core/platform/file_descriptor.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quib {
namespace {

std::unexpected<std::string> system_error() { return fail(std::strerror(errno)); }

}  // namespace

Result<std::size_t> read_descriptor(int descriptor, std::span<std::uint8_t> dest) {
  for (;;) {
    ssize_t count = ::read(descriptor, dest.data(), dest.size());
    // A short count is returned as it is, and 0 from a read means end of file. The caller loops
    // for the rest.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return system_error();
  }
}

Result<std::size_t> write_descriptor(int descriptor, std::span<const std::uint8_t> bytes) {
  for (;;) {
    ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return system_error();
  }
}

Result<std::uint64_t> seek_descriptor(int descriptor, std::int64_t offset, int whence) {
  off_t position = ::lseek(descriptor, static_cast<off_t>(offset), whence);
  // `lseek` signals failure with a negative result, which is tested before the cast to unsigned.
  if (position < 0) return system_error();
  return static_cast<std::uint64_t>(position);
}

void close_descriptor(int descriptor) { ::close(descriptor); }

}  // namespace quib
