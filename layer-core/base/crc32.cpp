/*
 * Computes CRC-32 through ISA-L's gzip routine; empty input returns the given crc unchanged.
 */
#include "layer-core/base/crc32.h"

#include <isa-l/crc.h>

namespace quib {

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
  if (bytes.empty()) return crc;
  return crc32_gzip_refl(crc, bytes.data(), bytes.size());
}

}  // namespace quib
