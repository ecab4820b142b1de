/*
 * Serves reads and seeks from an owned byte vector through one cursor that both share, so a seek
 * sets where the next read starts.
 */
#include "tests/support/memory_file.h"

#include <algorithm>
#include <cstring>

namespace quib {

Result<std::size_t> MemoryFile::read(std::span<std::uint8_t> dest) {
  // A seek may leave the cursor at or past the end; from there a read gives zero bytes, as at end
  // of file.
  if (position_ >= bytes_.size()) return 0;
  std::size_t count = std::min<std::uint64_t>(dest.size(), bytes_.size() - position_);
  std::memcpy(dest.data(), bytes_.data() + position_, count);
  position_ += count;
  return count;
}

Result<std::uint64_t> MemoryFile::seek(SeekOrigin origin, std::int64_t offset) {
  std::int64_t base = origin == SeekOrigin::Start ? 0
                      : origin == SeekOrigin::End ? static_cast<std::int64_t>(bytes_.size())
                                                  : static_cast<std::int64_t>(position_);
  std::int64_t target;
  // A target past the end is allowed; only a negative target or a signed overflow fails. For
  // example, Current at 10 with offset -11 gives -1 and fails.
  if (__builtin_add_overflow(base, offset, &target) || target < 0)
    return fail("Invalid argument");
  position_ = static_cast<std::uint64_t>(target);
  return position_;
}

}  // namespace quib
