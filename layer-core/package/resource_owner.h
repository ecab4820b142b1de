#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// Who holds a resource's bytes, in the numbering of package segments.
enum class ResourceOwnerKind : std::uint64_t {
  Tile = 0,
  Bytes = 1,
  ShaderBytes = 2,
  CoverageChunk = 3,
  VectorChunk = 4,
  Range = 5,
};

// A resource's exact stored bytes (what goes into the tile pack) and whether they are
// the LZ4 block of its bytes.
struct StoredBytes {
  SharedBytes bytes;
  bool compressed = false;
};

// Stored length and CRC-32 of a resource's stored bytes, computed once per owner.
struct ResourceChecksum {
  bool compressed = false;
  std::uint64_t stored_length = 0;
  std::uint32_t crc32 = 0;
};

// The holder of an authored resource: a raster tile, a byte content, a shader module,
// a selection coverage chunk or a chunk of vector items.
class AuthoredResourceHolder {
 public:
  virtual ~AuthoredResourceHolder() = default;
  virtual Result<StoredBytes> stored_bytes() const = 0;
  virtual Result<ResourceChecksum> checksum(const CancelFlag& cancel) const = 0;
};

// A resource kept in a byte range of an earlier package; its bytes are read in bounded
// pieces and checked against the CRC-32 recorded for it.
class RangeResourceHolder {
 public:
  virtual ~RangeResourceHolder() = default;
  virtual std::uint64_t length() const = 0;
  virtual std::uint32_t crc32() const = 0;
  // Exactly `length` bytes starting `offset` bytes into the resource.
  virtual Result<SharedBytes> read_range(std::uint64_t offset, std::uint64_t length,
                                         const CancelFlag& cancel) const = 0;
  // Records a failure on the resource's backing; answers the failure in force.
  virtual std::string record_failure(std::string text) const = 0;
};

struct ResourceOwner {
  ResourceOwnerKind kind = ResourceOwnerKind::Bytes;
  // An authored holder for the kinds Tile to VectorChunk, a range holder for Range.
  std::variant<std::shared_ptr<const AuthoredResourceHolder>,
               std::shared_ptr<const RangeResourceHolder>>
      holder;
};

}  // namespace quib
