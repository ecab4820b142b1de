#pragma once

#include <cstddef>
#include <cstdint>

namespace quib {

// Maps the pages under fresh, untouched memory in one call before it is written. Touching
// them one by one costs a page fault each, which in a virtual machine can cost more than
// what is then written. Only a hint: kernels without it refuse, and the writes fault the
// pages in as before.
void prefault_for_write(std::uint8_t* bytes, std::size_t length);

// Asks the kernel to back fresh, untouched memory with huge pages, so that a large picture
// buffer costs one page fault per 2 MiB instead of one per 4 KiB page. Lengths under a huge
// page are left alone. Only a hint: without transparent huge pages the memory stays as it was.
void advise_huge_pages(void* bytes, std::size_t length);

// The same for memory that the allocator maps on its own, its end pages included: they hold
// only the allocator's own header and padding, and leaving them out would leave the huge
// pages at both ends of the mapping with small ones.
void advise_huge_pages_of_mapping(void* bytes, std::size_t length);

}  // namespace quib
