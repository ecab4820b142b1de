#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/zip/member_source.h"

namespace quib {

inline constexpr char kOperationCancelled[] = "Operation cancelled";

// Serves a borrowed block of bytes, failing with "Operation cancelled" when the flag is
// set before an operation or before any of its inner reads.
class CancellableReader final : public MemberSource {
 public:
  CancellableReader(std::span<const std::uint8_t> block, const CancelFlag& cancel)
      : block_(block), cancel_(&cancel) {}

  // Copies up to dest.size() bytes; 0 at the end of the block.
  Result<std::size_t> read(std::span<std::uint8_t> dest);
  // Fills dest, or fails with "failed to fill whole buffer" when the block ends first.
  Status read_exact(std::span<std::uint8_t> dest) override;
  // Appends everything left; gives the number of bytes appended.
  Result<std::size_t> read_to_end(std::vector<std::uint8_t>& out);
  // As read_to_end, but the appended bytes must be UTF-8, else "stream did not contain
  // valid UTF-8" and `out` keeps its old length.
  Result<std::size_t> read_to_string(std::string& out);

 private:
  std::span<const std::uint8_t> block_;
  std::size_t position_ = 0;
  const CancelFlag* cancel_;
};

}  // namespace quib
