#pragma once

#include "layer-core/io/file.h"

namespace quib {

// A POSIX file descriptor owned by this object and closed when it is released.
class OwnedFile final : public InputFile, public OutputFile {
 public:
  explicit OwnedFile(int descriptor) : descriptor_(descriptor) {}
  ~OwnedFile() override;
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;

  Result<std::size_t> read(std::span<std::uint8_t> dest) override;
  Result<std::uint64_t> seek(SeekOrigin origin, std::int64_t offset) override;
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override;

 private:
  int descriptor_;
};

}  // namespace quib
