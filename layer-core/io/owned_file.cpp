/*
 * Forwards reads, seeks and writes on its descriptor to the platform descriptor helpers, and
 * closes the descriptor when the object is destroyed.
 */
#include "layer-core/io/owned_file.h"

#include <cstdio>

#include "layer-core/platform/file_descriptor.h"

namespace quib {

OwnedFile::~OwnedFile() { close_descriptor(descriptor_); }

Result<std::size_t> OwnedFile::read(std::span<std::uint8_t> dest) { return read_descriptor(descriptor_, dest); }

Result<std::uint64_t> OwnedFile::seek(SeekOrigin origin, std::int64_t offset) {
  // Maps SeekOrigin onto the C library's whence constants.
  int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::End ? SEEK_END : SEEK_CUR;
  return seek_descriptor(descriptor_, offset, whence);
}

Result<std::size_t> OwnedFile::write(std::span<const std::uint8_t> bytes) {
  return write_descriptor(descriptor_, bytes);
}

}  // namespace quib
