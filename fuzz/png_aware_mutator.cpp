// The photo targets' mutator: the usual mutations, then the PNG chunk checksums made right
// again, so that mutated PNGs reach the code behind the checksum test.

#include <cstddef>
#include <cstdint>

#include "fuzz/png_chunk_checksums.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int /*seed*/) {
  size = LLVMFuzzerMutate(data, size, max_size);
  quib::fuzz::repair_png_chunk_checksums(data, size);
  return size;
}
