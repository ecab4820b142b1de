#include "layer-core/platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quib {

void prefault_for_write(std::uint8_t* bytes, std::size_t length) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (length == 0) return;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes) & ~(page - 1);
  std::uintptr_t end = reinterpret_cast<std::uintptr_t>(bytes) + length;
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

}  // namespace quib
