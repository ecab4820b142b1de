#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layer-core/package_layout/pack_segment.h"

namespace quib {

// The package member that holds the tile pack, named by every resource location.
inline constexpr char kTilePackMember[] = "data/tiles-1.bin";

// The layout of the tile pack: one segment per resource in pack order, the length of the
// stored segments together and the CRC-32 of their bytes one after another.
struct PackLayout {
  std::vector<PackSegment> segments;
  std::uint64_t length = 0;
  std::uint32_t crc32 = 0;
};

// Appends the CRC-32 and length of a stored segment to the pack's, by CRC combination (no
// byte is read). False, with the pack unchanged, when the length would pass 64 bits.
bool extend_pack(PackLayout& pack, std::uint64_t length, std::uint32_t crc32);

// The location object of bytes stored at `offset` text in the tile pack.
PackageJson pack_location(std::string offset);

}  // namespace quib
