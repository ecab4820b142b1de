#pragma once

#include <cstdint>

namespace quib {

class TileReadCompletion;

// What a reader expects of a range's result: its byte count lies between the bounds. A set
// `unbounded` flag means the reader cannot bound it.
struct TileResultBounds {
  std::uint64_t lower = 0;
  std::uint64_t upper = 0;
  bool unbounded = false;
};

// The reading side of a tile read source, made by the session store or the package backing.
// The service asks the three operations in this order for a range.
class TileRangeReader {
 public:
  virtual ~TileRangeReader() = default;

  virtual TileResultBounds result_bounds(std::uint64_t offset, std::uint64_t length) const = 0;
  // The bytes the result will hold in memory: what the cache is charged for it.
  virtual std::uint64_t result_size(std::uint64_t offset, std::uint64_t length) const = 0;
  // Starts the read; it ends, on any thread, by finishing the completion exactly once.
  virtual void start_read(std::uint64_t offset, std::uint64_t length, bool session_store,
                          std::uint32_t check_value, TileReadCompletion completion) const = 0;
};

}  // namespace quib
