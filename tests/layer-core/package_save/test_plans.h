#pragma once

#include <zlib.h>

#include <memory>
#include <string_view>
#include <vector>

#include "layer-core/package_save/package_plan.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::test {

// A stored segment of a resource held in memory, declared with its true length and CRC.
inline PackSegment memory_segment(std::shared_ptr<const RasterContent> resource,
                                  const std::vector<std::uint8_t>& bytes, bool stored = true) {
  PackSegment segment{.owner = coverage_chunk_owner(std::move(resource))};
  segment.stored_length = bytes.size();
  segment.crc32 = crc32_of(bytes);
  segment.stored = stored;
  return segment;
}

// The stored pack segment of the resource, declared with its length and CRC-32.
inline PackSegment range_segment(const StoredRange& range) {
  PackSegment segment{.owner = range_owner(range.resource)};
  segment.stored_length = range.resource->length;
  segment.crc32 = range.resource->crc32;
  return segment;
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
