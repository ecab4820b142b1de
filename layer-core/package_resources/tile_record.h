#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "layer-core/base/result.h"
#include "layer-core/base/sha256.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/json/package_json.h"

namespace quib {

// A tile's descriptor as an earlier package stored it: its type, encoding and data, and the
// members it had beyond those of a resource descriptor.
struct KeptTileDescriptor {
  std::string type;
  std::string encoding;
  PackageJson data;
  PackageJson::Object other_keys;
};

// What a tile record describes: a live tile by its pixel descriptor, or a tile read from a
// stored package by the descriptor kept from there.
using TileRecordSource = std::variant<PixelDescriptor, KeptTileDescriptor>;

inline constexpr char kRasterTileType[] = "quib.raster-tile/1";
inline constexpr char kRasterTileEncoding[] = "quib.lz4-tile/1";

// Adds the tile's record to `record`: "bytes", "crc32", "data", "encoding", "type", then the
// kept other keys. A live tile whose pixel descriptor is refused gives that refusal's text.
Status write_tile_record(const TileRecordSource& source, std::uint64_t stored_length,
                         std::uint32_t crc32, PackageJson::Object& record);

// The tile's record as an object: a resource descriptor without identity and location.
Result<PackageJson> tile_record_json(const TileRecordSource& source, std::uint64_t stored_length,
                                     std::uint32_t crc32);

// The key that recognises a stored resource again wherever it was stored: the SHA-256 of the
// compact text of its descriptor without "id" and "location".
Result<Sha256Digest> write_recovery_descriptor(const PackageJson& descriptor);

}  // namespace quib
