#pragma once

#include <cstdint>

#include "layer-core/base/result.h"
#include "layer-core/raster_storage/owned_byte_range.h"

namespace quib {

// Where the stored bytes of tiles that are not resident come from: the tile read source of
// a session store or of a stored package, which the tile read service implements.
class TileByteSource {
 public:
  virtual ~TileByteSource() = default;

  // The blocking read of `length` bytes at `offset`. A session-store read carries the
  // record's check value, which must match the one its range was first read with.
  virtual Result<OwnedByteRange> read_range(std::uint64_t offset, std::uint64_t length,
                                            bool session_store, std::uint32_t check_value) const = 0;
};

}  // namespace quib
