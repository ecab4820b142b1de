#pragma once

#include <cstdint>
#include <mutex>

#include "layer-core/base/once_cell.h"
#include "layer-core/base/sha256.h"

namespace quib {

// Length and CRC-32 of a resource's stored bytes.
struct StoredChecksum {
  std::uint64_t length = 0;
  std::uint32_t crc32 = 0;

  bool operator==(const StoredChecksum&) const = default;
};

// The integrity values of an immutable resource, each computed at most once by the package
// writer and then read without the lock; the lock serialises their computation.
struct ResourceIntegrity {
  OnceCell<StoredChecksum> checksum;
  OnceCell<Sha256Digest> digest;
  mutable std::mutex lock;
};

}  // namespace quib
