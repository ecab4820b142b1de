#include "layer-core/platform/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quib {
namespace {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
// Synchronous collapse into a huge page, from the kernel's interface (Linux 6.1).
constexpr int kAdviseCollapse = 25;

std::uintptr_t page_bytes() {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return page;
}

std::uintptr_t page_floor(std::uintptr_t address) { return address & ~(page_bytes() - 1); }
std::uintptr_t page_ceiling(std::uintptr_t address) { return page_floor(address + page_bytes() - 1); }

void advise_huge(std::uintptr_t start, std::uintptr_t end) {
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

void prefault_for_write(std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  std::uintptr_t start = page_floor(reinterpret_cast<std::uintptr_t>(bytes));
  std::uintptr_t end = reinterpret_cast<std::uintptr_t>(bytes) + length;
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

void advise_huge_pages(void* bytes, std::size_t length) {
  if (length < kHugePageBytes) return;
  // Only the whole pages inside the memory: the pages at its ends may hold other allocations.
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  advise_huge(page_ceiling(start), page_floor(start + length));
}

void advise_huge_pages_of_mapping(void* bytes, std::size_t length) {
  if (length < kHugePageBytes) return;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(bytes);
  std::uintptr_t first_page = page_floor(start);
  advise_huge(first_page, page_ceiling(start + length));
  // The allocator has written its header into the first page already, and a huge page
  // whose range holds a small page is never made at a fault: that range is collapsed now,
  // before the rest of it is touched.
  if (first_page % kHugePageBytes == 0 && start + length >= first_page + kHugePageBytes)
    madvise(reinterpret_cast<void*>(first_page), kHugePageBytes, kAdviseCollapse);
}

}  // namespace quib
