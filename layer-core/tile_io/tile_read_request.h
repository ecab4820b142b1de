#pragma once

#include <cstdint>
#include <memory>

#include "layer-core/base/result.h"
#include "layer-core/raster_storage/owned_byte_range.h"
#include "layer-core/tile_io/tile_read_key.h"

namespace quib {

class TileReadSource;

// One registered request for a range; dropping it withdraws its waiter at once. It keeps
// its source alive, so the entry it waits on can always be read.
class TileReadRequest {
 public:
  TileReadRequest(std::shared_ptr<const TileReadSource> source, TileReadKey key, bool session_store,
                  std::uint32_t check_value, std::uint64_t request_id);
  TileReadRequest(TileReadRequest&& other) noexcept = default;
  TileReadRequest& operator=(TileReadRequest&&) = delete;
  ~TileReadRequest();

  const TileReadKey& key() const { return key_; }

  // Blocks until the range is read or has failed; reads run on this thread when they may.
  Result<OwnedByteRange> wait();

 private:
  std::shared_ptr<const TileReadSource> source_;
  TileReadKey key_;
  bool session_store_;
  std::uint32_t check_value_;
  std::uint64_t request_id_;
};

// Checks the range and registers a request for it: at most 8,388,608 bytes inside the
// source, with result bounds the reader can give.
Result<TileReadRequest> request_tile_read(const TileReadSource& source, std::uint64_t offset, std::uint64_t length,
                                          bool session_store, std::uint32_t check_value);

// The blocking read of a range: request, wait, withdraw.
Result<OwnedByteRange> read_tile_range(const TileReadSource& source, std::uint64_t offset, std::uint64_t length,
                                       bool session_store, std::uint32_t check_value);

}  // namespace quib
