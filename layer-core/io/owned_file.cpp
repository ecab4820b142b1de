#include "layer-core/io/owned_file.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace quib {

std::string last_os_error_text() { return std::strerror(errno); }

OwnedFile::~OwnedFile() { ::close(descriptor_); }

Result<std::size_t> OwnedFile::read(std::span<std::uint8_t> dest) {
  for (;;) {
    ssize_t count = ::read(descriptor_, dest.data(), dest.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return fail(last_os_error_text());
  }
}

Result<std::uint64_t> OwnedFile::seek(SeekOrigin origin, std::int64_t offset) {
  int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::End ? SEEK_END : SEEK_CUR;
  off_t position = ::lseek(descriptor_, static_cast<off_t>(offset), whence);
  if (position < 0) return fail(last_os_error_text());
  return static_cast<std::uint64_t>(position);
}

Result<std::size_t> OwnedFile::write(std::span<const std::uint8_t> bytes) {
  for (;;) {
    ssize_t count = ::write(descriptor_, bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return fail(last_os_error_text());
  }
}

}  // namespace quib
