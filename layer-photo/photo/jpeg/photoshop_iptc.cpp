#include "layer-photo/photo/jpeg/photoshop_iptc.h"

#include <algorithm>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint8_t kBlockSignature[] = {'8', 'B', 'I', 'M'};
constexpr std::uint16_t kIptcNaaResource = 0x0404;

struct ResourceBlock {
  std::uint16_t id = 0;
  std::span<const std::uint8_t> data;
};

// One block: signature, id, Pascal name padded to an even total, data size, data padded to
// an even length. The padding byte after the data may be missing at the very end.
Result<ResourceBlock> read_block(ByteReader& reader) {
  std::span<const std::uint8_t> signature = TRY(reader.take(4));
  if (!std::ranges::equal(signature, kBlockSignature)) return fail("not a resource block");
  std::uint16_t id = TRY(reader.u16_be());
  std::uint8_t name_length = TRY(reader.u8());
  TRY(reader.skip(name_length + (name_length % 2 == 0 ? 1u : 0u)));
  std::uint32_t size = TRY(reader.u32_be());
  std::span<const std::uint8_t> data = TRY(reader.take(size));
  TRY(reader.skip(std::min<std::size_t>(size % 2, reader.remaining())));
  return ResourceBlock{.id = id, .data = data};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> iptc_from_photoshop_resources(std::span<const std::uint8_t> resources) {
  ByteReader reader(resources);
  while (auto block = read_block(reader)) {
    if (block->id == kIptcNaaResource) return std::vector<std::uint8_t>(block->data.begin(), block->data.end());
    if (reader.remaining() < 4) break;
  }
  return std::nullopt;
}

}  // namespace quib
