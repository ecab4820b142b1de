/*
 * Validates a range, registers a waiter for it with the source's scheduler, and wraps the
 * registration in a move-only handle. request_tile_read fills a seed that the scheduler uses only
 * if it creates the entry, clears the source's idle mark, and returns a request that keeps the
 * source alive. wait blocks in the scheduler, and the destructor withdraws the waiter.
 */
#include "layer-core/tile_io/tile_read_request.h"

#include <atomic>

#include "layer-core/base/checked_math.h"
#include "layer-core/raster/identity_counter.h"
#include "layer-core/tile_io/tile_read_source.h"

namespace quib {
namespace {

std::uint64_t next_request_id() {
  static std::atomic<std::uint64_t> counter{1};
  // One counter starting at 1 serves every source; take_counter_identity is given the text for an
  // exhausted counter.
  return take_counter_identity(counter, "tile read request identity exhausted");
}

Status check_bounds(const TileReadSource& source, std::uint64_t offset, std::uint64_t length) {
  // checked_add catches offset plus length overflowing 64 bits, e.g. offset 2^64-1 with length 2,
  // which would otherwise wrap below source_len.
  std::optional<std::uint64_t> end = checked_add(offset, length);
  if (length > kTileReadMaxBytes || !end || *end > source.source_len()) return fail(kTileReadExceedsBacking);
  TileResultBounds bounds = source.reader().result_bounds(offset, length);
  // The reader's bounds must be finite and ordered, with the upper bound under the same byte cap
  // as the range.
  if (bounds.unbounded || bounds.lower > bounds.upper || bounds.upper > kTileReadMaxBytes)
    return fail(kTileResultExceedsBoundedRange);
  return {};
}

}  // namespace

TileReadRequest::TileReadRequest(std::shared_ptr<const TileReadSource> source, TileReadKey key, bool session_store,
                                 std::uint32_t check_value, std::uint64_t request_id)
    : source_(std::move(source)),
      key_(key),
      session_store_(session_store),
      check_value_(check_value),
      request_id_(request_id) {}

TileReadRequest::~TileReadRequest() {
  // A moved-from request has a null source, so only the request that still owns the source
  // withdraws.
  if (source_) source_->scheduler()->withdraw(key_, request_id_);
}

Result<OwnedByteRange> TileReadRequest::wait() {
  return source_->scheduler()->wait(key_, request_id_, session_store_, check_value_);
}

Result<TileReadRequest> request_tile_read(const TileReadSource& source, std::uint64_t offset, std::uint64_t length,
                                          bool session_store, std::uint32_t check_value) {
  TRY(check_bounds(source, offset, length));
  TileReadSeed seed;
  seed.result_size = source.reader().result_size(offset, length);
  seed.source = source.weak_from_this();
  seed.idle_mark = source.idle_mark();
  seed.session_store = session_store;
  seed.check_value = check_value;
  TileReadKey key{source.source_id(), offset, length};
  std::uint64_t request_id = next_request_id();
  // While the mark is clear, aggressive trims and unpin_if_unused do not treat this source's
  // finished entries as idle.
  source.idle_mark()->store(false);
  source.scheduler()->register_request(key, seed, request_id);
  return TileReadRequest(source.shared_from_this(), key, session_store, check_value, request_id);
}

Result<OwnedByteRange> read_tile_range(const TileReadSource& source, std::uint64_t offset, std::uint64_t length,
                                       bool session_store, std::uint32_t check_value) {
  TileReadRequest request = TRY(request_tile_read(source, offset, length, session_store, check_value));
  return request.wait();
}

}  // namespace quib
