#include "layer-core/package_layout/pack_layout.h"

#include <zlib.h>

#include <utility>

#include "layer-core/base/checked_math.h"

namespace quib {

namespace {

constexpr std::uint64_t kLargestSignedLength = 0x7FFF'FFFF'FFFF'FFFF;

// The CRC-32 of A followed by B from theirs. zlib takes the length signed, so a longer one
// goes in two steps: combining with the CRC of nothing (0) only moves A past the first half.
std::uint32_t combine_crc32(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
  std::uint64_t first = length_b > kLargestSignedLength ? length_b / 2 : 0;
  uLong crc = crc_a;
  if (first) crc = crc32_combine64(crc, 0, static_cast<z_off64_t>(first));
  crc = crc32_combine64(crc, crc_b, static_cast<z_off64_t>(length_b - first));
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

bool extend_pack(PackLayout& pack, std::uint64_t length, std::uint32_t crc32) {
  std::optional<std::uint64_t> total = checked_add(pack.length, length);
  if (!total) return false;
  pack.crc32 = combine_crc32(pack.crc32, crc32, length);
  pack.length = *total;
  return true;
}

PackageJson pack_location(std::string offset) {
  return PackageJson::object({
      {"offset", PackageJson::text(std::move(offset))},
      {"pack", PackageJson::text(kTilePackMember)},
  });
}

}  // namespace quib
