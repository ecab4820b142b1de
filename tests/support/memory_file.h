#pragma once

#include <vector>

#include "layer-core/io/file.h"

namespace quib {

// An input file held in memory; seeks behave as on a regular file.
class MemoryFile final : public InputFile {
 public:
  explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  Result<std::size_t> read(std::span<std::uint8_t> dest) override;
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

}  // namespace quib
