#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "layer-core/tile_io/tile_range_reader.h"
#include "layer-core/tile_io/tile_read_completion.h"
#include "layer-core/tile_io/tile_read_executor.h"
#include "layer-core/tile_io/tile_read_scheduler.h"

namespace quib::test {

// The byte at a position of every test source: varies with the position so that a range
// read from the wrong place shows.
inline std::uint8_t source_byte(std::uint64_t position) {
  return static_cast<std::uint8_t>(position * 131 + (position >> 9));
}

// A reader whose bytes are source_byte(position). Reads finish inline unless `defer` holds
// them for finish_held(); scripted failures answer the next reads first.
class TestRangeReader final : public TileRangeReader {
 public:
  TileResultBounds result_bounds(std::uint64_t, std::uint64_t length) const override {
    return bounds ? *bounds : TileResultBounds{length, length, false};
  }
  std::uint64_t result_size(std::uint64_t, std::uint64_t length) const override {
    return size ? *size : length;
  }
  void start_read(std::uint64_t offset, std::uint64_t length, bool, std::uint32_t,
                  TileReadCompletion completion) const override {
    ++starts;
    if (on_start) on_start();
    std::unique_lock lock(mutex_);
    if (!failures.empty()) {
      std::string text = failures.front();
      failures.pop_front();
      lock.unlock();
      completion.finish(fail(text));
      return;
    }
    if (defer) {
      held_.push_back(HeldRead{offset, length, std::move(completion)});
      return;
    }
    lock.unlock();
    finish_read(offset, length, completion);
  }

  // Finishes every held read with its bytes; returns how many there were.
  std::size_t finish_held() {
    std::vector<HeldRead> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    for (HeldRead& read : held) finish_read(read.offset, read.length, read.completion);
    return held.size();
  }

  std::optional<TileResultBounds> bounds;
  std::optional<std::uint64_t> size;
  bool defer = false;
  std::function<void()> on_start;
  mutable std::deque<std::string> failures;
  mutable std::atomic<int> starts{0};
  mutable std::atomic<int> reused_buffers{0};

 private:
  struct HeldRead {
    std::uint64_t offset, length;
    TileReadCompletion completion;
  };

  // Marks the bytes of the buffer beyond the result, so that a buffer handed back for
  // reuse shows.
  static constexpr std::uint8_t kTailMark = 0xEE;

  void finish_read(std::uint64_t offset, std::uint64_t length, TileReadCompletion& completion) const {
    ReusableBytes buffer = completion.result_buffer();
    if (length < buffer->size() && (*buffer)[length] == kTailMark) ++reused_buffers;
    std::fill(buffer->begin() + static_cast<std::ptrdiff_t>(length), buffer->end(), kTailMark);
    for (std::uint64_t i = 0; i < length; ++i) (*buffer)[i] = source_byte(offset + i);
    completion.finish(OwnedByteRange{buffer, 0, length, nullptr});
  }

  mutable std::mutex mutex_;
  mutable std::vector<HeldRead> held_;
};

// Runs every job at once on the calling thread.
class InlineExecutor final : public TileReadExecutor {
 public:
  void execute(std::shared_ptr<TileReadScheduler> scheduler) override { run_tile_job(scheduler); }
};

// Keeps the jobs until the test runs them; a reading thread may queue one meanwhile.
class ManualExecutor final : public TileReadExecutor {
 public:
  void execute(std::shared_ptr<TileReadScheduler> scheduler) override {
    std::lock_guard lock(mutex_);
    ++pushes_;
    queued_.push_back(std::move(scheduler));
  }
  void run_all() {
    while (std::shared_ptr<TileReadScheduler> next = take()) run_tile_job(next);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    queued_.clear();
  }
  int pushes() const {
    std::lock_guard lock(mutex_);
    return pushes_;
  }

 private:
  std::shared_ptr<TileReadScheduler> take() {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return nullptr;
    std::shared_ptr<TileReadScheduler> next = std::move(queued_.front());
    queued_.pop_front();
    return next;
  }

  mutable std::mutex mutex_;
  int pushes_ = 0;
  std::deque<std::shared_ptr<TileReadScheduler>> queued_;
};

}  // namespace quib::test
