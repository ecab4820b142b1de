#include "layer-core/platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quib {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

std::uintptr_t page_bytes() {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void prefault_for_write(std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes) & ~(page_bytes() - 1);
  std::uintptr_t end = reinterpret_cast<std::uintptr_t>(bytes) + length;
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

void advise_huge_pages(void* bytes, std::size_t length) {
  if (length < kHugePageBytes) return;
  // Only the whole pages inside the memory: the pages at its ends may hold other allocations.
  std::uintptr_t page = page_bytes();
  std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(bytes) + page - 1) & ~(page - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes) + length) & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace quib
