#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "layer-core/package/package_plan.h"
#include "layer-core/package_resources/resource_owner.h"
#include "tests/layer-core/zip/test_bytes.h"

namespace quib::test {

// A resource held in memory and stored exactly as held (a coverage chunk's byte content).
inline std::shared_ptr<const RasterContent> memory_resource(SharedBytes bytes) {
  return new_byte_content(std::move(bytes)).content;
}

// A stored segment of a resource held in memory, declared with its true length and CRC.
inline PackSegment memory_segment(std::shared_ptr<const RasterContent> resource,
                                  const std::vector<std::uint8_t>& bytes, bool stored = true) {
  PackSegment segment{.owner = coverage_chunk_owner(std::move(resource))};
  segment.stored_length = bytes.size();
  segment.crc32 = crc32_of(bytes);
  segment.stored = stored;
  return segment;
}

// A tile holding the block as its resident stored bytes, under a new identity.
inline std::shared_ptr<RasterTile> resident_tile(std::vector<std::uint8_t> block,
                                                 PixelDescriptor descriptor = {}) {
  auto tile = std::make_shared<RasterTile>();
  tile->uuid = new_random_identity();
  tile->storage = new_resident_tile_cell(shared_bytes(std::move(block)));
  tile->descriptor = descriptor;
  return tile;
}

// A plan with the manifest text and one stored segment per block of bytes; the pack
// length and CRC-32 are those of the blocks one after another.
inline PackagePlan plan_with(std::string_view manifest,
                             const std::vector<SharedBytes>& blocks = {}) {
  PackagePlan plan;
  plan.manifest = shared_text(manifest);
  std::uint32_t crc = 0;
  for (const SharedBytes& block : blocks) {
    plan.segments.push_back(memory_segment(memory_resource(block), *block));
    crc = static_cast<std::uint32_t>(
        crc32_combine64(crc, crc32_of(*block), static_cast<z_off64_t>(block->size())));
    plan.pack_length += block->size();
  }
  plan.pack_crc32 = crc;
  return plan;
}

}  // namespace quib::test
