#pragma once

#include <memory>
#include <vector>

#include "layer-core/io/file.h"

namespace quib {

// An owned output file behind an 8192-byte write buffer. Releasing the writer writes
// out what it still holds, ignoring a failure, and closes the file.
class BufferedWriter {
 public:
  static constexpr std::size_t kCapacity = 8192;

  explicit BufferedWriter(std::unique_ptr<OutputFile> file);
  ~BufferedWriter();
  BufferedWriter(const BufferedWriter&) = delete;
  BufferedWriter& operator=(const BufferedWriter&) = delete;

  Status write_all(std::span<const std::uint8_t> bytes);
  Status flush();

 private:
  Status write_to_file(std::span<const std::uint8_t> bytes);

  std::unique_ptr<OutputFile> file_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace quib
