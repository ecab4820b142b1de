#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "layer-core/raster_storage/tile_byte_source.h"

namespace quib {

// Where the session store currently keeps a tile: its source and the byte offset there.
struct SessionTileLocation {
  std::shared_ptr<const TileByteSource> source;
  std::uint64_t offset = 0;
};

// The session store's record of a tile it holds; made by the package layer.
class SessionTileRecord {
 public:
  SessionTileRecord(std::shared_ptr<const SessionTileLocation> location, std::uint64_t stored_len,
                    std::uint32_t check_value)
      : location_(std::move(location)), stored_len_(stored_len), check_value_(check_value) {}
  SessionTileRecord(const SessionTileRecord&) = delete;
  SessionTileRecord& operator=(const SessionTileRecord&) = delete;

  std::uint64_t stored_len() const { return stored_len_; }
  std::uint32_t check_value() const { return check_value_; }

  friend std::shared_ptr<const SessionTileLocation> lock_session_store(const SessionTileRecord& record);

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const SessionTileLocation> location_;
  std::uint64_t stored_len_;
  std::uint32_t check_value_;
};

// The record's current location, taken under its lock; the read itself runs without it.
std::shared_ptr<const SessionTileLocation> lock_session_store(const SessionTileRecord& record);

}  // namespace quib
