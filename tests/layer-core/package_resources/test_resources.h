#pragma once

#include <memory>
#include <vector>

#include "layer-core/package_resources/resource_owner.h"
#include "tests/layer-core/zip/test_bytes.h"

namespace quib::test {

// A resource held in memory and stored exactly as held (a coverage chunk's byte content).
inline std::shared_ptr<const RasterContent> memory_resource(SharedBytes bytes) {
  return new_byte_content(std::move(bytes)).content;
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

}  // namespace quib::test
