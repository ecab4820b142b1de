/*
 * Serves reads from a borrowed byte block, advancing a position through it. Each entry point first
 * tests the cancel flag. read_exact and read_to_end are built on read, so their inner reads test
 * it too. read_to_string collects into a separate vector and checks UTF-8 before touching its
 * output.
 */
#include "layer-core/zip/cancellable_reader.h"

#include <algorithm>

#include "layer-core/base/utf8.h"
#include "layer-core/io/file.h"

namespace quib {
namespace {

Status check_operation_cancelled(const CancelFlag& cancel) {
  if (cancel.is_set()) return fail(kOperationCancelled);
  return {};
}

}  // namespace

Result<std::size_t> CancellableReader::read(std::span<std::uint8_t> dest) {
  TRY(check_operation_cancelled(*cancel_));
  // count is 0 once position_ reaches the block's end, which is how read_to_end's loop stops.
  std::size_t count = std::min(dest.size(), block_.size() - position_);
  std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(position_), count, dest.begin());
  position_ += count;
  return count;
}

Status CancellableReader::read_exact(std::span<std::uint8_t> dest) {
  TRY(check_operation_cancelled(*cancel_));
  return fill_exactly(*this, dest);
}

Result<std::size_t> CancellableReader::read_to_end(std::vector<std::uint8_t>& out) {
  TRY(check_operation_cancelled(*cancel_));
  std::size_t start = out.size();
  for (;;) {
    std::size_t old_size = out.size();
    // Room is at least 32 bytes, so the last call still has space and returns 0. Each pass then
    // shrinks the vector back to the bytes actually read.
    out.resize(old_size + std::max<std::size_t>(block_.size() - position_, 32));
    std::size_t count = TRY(read(std::span(out).subspan(old_size)));
    out.resize(old_size + count);
    if (count == 0) return out.size() - start;
  }
}

Result<std::size_t> CancellableReader::read_to_string(std::string& out) {
  std::vector<std::uint8_t> appended;
  std::size_t count = TRY(read_to_end(appended));
  // The check runs before the append, so on invalid text `out` keeps its old contents.
  if (!is_valid_utf8(appended)) return fail("stream did not contain valid UTF-8");
  out.append(appended.begin(), appended.end());
  return count;
}

}  // namespace quib
