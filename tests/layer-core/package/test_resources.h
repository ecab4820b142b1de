#pragma once

#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "layer-core/io/buffered_writer.h"
#include "layer-core/package/package_plan.h"
#include "layer-core/package/resource_owner.h"

namespace quib::test {

inline std::uint32_t crc32_of(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

inline SharedBytes shared_bytes(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

inline SharedBytes shared_text(std::string_view text) {
  return shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Bytes that do not repeat within a few kilobytes.
inline std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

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

// Collects everything written into a byte vector the test keeps.
class CollectingSink final : public OutputFile {
 public:
  explicit CollectingSink(std::vector<std::uint8_t>& out) : out_(out) {}
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace quib::test
