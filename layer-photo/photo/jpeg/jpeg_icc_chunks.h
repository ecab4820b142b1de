#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kIncompleteJpegIccChunk[] = "Incomplete JPEG ICC chunk";
inline constexpr char kConflictingJpegIccChunks[] = "Conflicting JPEG ICC chunk sequence";
inline constexpr char kJpegIccOverBudget[] = "JPEG ICC profile exceeds the memory budget";
inline constexpr char kIncompleteJpegIccProfile[] = "JPEG ICC profile is incomplete";

// Collects the chunks of an ICC profile embedded in APP2 segments: each payload is
// "ICC_PROFILE", a zero byte, the chunk number, the chunk count and the chunk data.
// The chunks are views into the file; nothing is copied until the profile is joined.
class JpegIccChunks {
 public:
  // Checks one chunk's payload against the ones seen so far and keeps its data.
  Status add(std::span<const std::uint8_t> payload);
  // None when no chunk was seen; the chunks joined in ascending number once all arrived.
  Result<std::optional<std::vector<std::uint8_t>>> join() const;

 private:
  std::map<std::uint8_t, std::span<const std::uint8_t>> chunks_;
  std::uint8_t count_ = 0;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace quib
