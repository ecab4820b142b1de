#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/memory/memory_budget.h"
#include "layer-core/raster_storage/owned_byte_range.h"
#include "layer-core/tile_io/tile_range_reader.h"
#include "layer-core/tile_io/tile_read_completion.h"
#include "layer-core/tile_io/tile_read_executor.h"
#include "layer-core/tile_io/tile_read_key.h"

namespace quib {

class TileReadSource;

enum class TileReadState { Idle, Queued, Reading, Done, Failed };

// What a request brings for the entry it may create.
struct TileReadSeed {
  std::uint64_t result_size = 0;
  std::weak_ptr<const TileReadSource> source;
  std::shared_ptr<const std::atomic<bool>> idle_mark;
  bool session_store = false;
  std::uint32_t check_value = 0;
};

// The scheduler's figures, as its memory owner reports them.
struct TileReadFigures {
  std::uint64_t resident = 0;
  std::uint64_t pinned = 0;
  std::uint64_t in_flight = 0;
  std::uint64_t entries = 0;
  std::uint64_t spare_bytes = 0;
};

// One entry as seen from outside, for inspection.
struct TileReadEntryView {
  TileReadState state = TileReadState::Idle;
  std::uint64_t waiters = 0;
  std::uint64_t pins = 0;
};

// The reads of the tile read sources that share it: identical ranges merge into one entry,
// finished results stay cached against the owner's grant and are lent out pinned, and at
// most 18 reads run at once. Jobs run on its executor or on the process worker pool; a
// waiting reader dispatches reads on its own thread as well.
class TileReadScheduler : public std::enable_shared_from_this<TileReadScheduler> {
 public:
  TileReadScheduler(std::shared_ptr<MemoryOwner> owner, std::shared_ptr<TileReadExecutor> executor);
  TileReadScheduler(const TileReadScheduler&) = delete;
  TileReadScheduler& operator=(const TileReadScheduler&) = delete;

  const MemoryOwner& owner() const { return *owner_; }
  TileReadFigures figures() const;
  std::optional<TileReadEntryView> entry_view(const TileReadKey& key) const;

  // Adds a waiter for the key, creating its entry from the seed when there is none.
  void register_request(const TileReadKey& key, const TileReadSeed& seed, std::uint64_t request_id);
  // Waits until the request's entry is done or failed, running reads on this thread when
  // it may.
  Result<OwnedByteRange> wait(const TileReadKey& key, std::uint64_t request_id, bool session_store,
                              std::uint32_t check_value);
  void withdraw(const TileReadKey& key, std::uint64_t request_id);
  void drop_pin(const TileReadKey& key);
  void complete_read(const TileReadKey& key, Result<OwnedByteRange> result, bool recyclable);
  // A source of this scheduler has gone: its idle entries are evicted by the next dispatch.
  void source_released();
  // One job: dispatch, recycle, ask for working memory, start the selected read.
  void run_job();

 private:
  struct Waiter {
    bool has_waker = false;
    std::uint64_t request_id = 0;
    std::uint64_t priority = 0;
  };
  struct Entry {
    TileReadState state = TileReadState::Idle;
    TileReadSeed seed;
    std::uint64_t use_tick = 0;
    bool in_deferred = false;
    std::uint64_t deferred_priority = 0;
    std::optional<std::uint64_t> deferred_tick;
    std::uint64_t pins = 0;
    std::vector<Waiter> waiters;
    std::uint64_t charged = 0;
    OwnedByteRange result;
    bool recyclable = false;
    std::string failure;
  };
  using DeferredSlot = std::tuple<std::uint64_t, std::uint64_t, TileReadKey>;
  // Buffers taken out of the cache under the lock: reusable ones may go to `spare`, the
  // others are freed once the lock is released.
  struct Released {
    std::vector<ReusableBytes> reusable;
    std::vector<OwnedByteRange> dropped;
  };
  struct StartedRead {
    TileReadKey key;
    std::shared_ptr<const TileReadSource> source;
    ReusableBytes reuse;
  };
  struct Dispatch {
    std::optional<StartedRead> started;
    Released released;
  };
  using Lock = std::unique_lock<std::mutex>;

  Entry& entry_of(const TileReadKey& key);
  void tick_once();
  void refresh_deferred(const TileReadKey& key, Entry& entry);
  void leave_start_queue(const TileReadKey& key);
  std::optional<Result<OwnedByteRange>> poll(const TileReadKey& key, bool session_store, std::uint32_t check_value);
  OwnedByteRange pin_result(const TileReadKey& key, Entry& entry);
  // Gives an entry's bytes back when nobody waits on it or holds it any more; true when
  // this asked for a trim that was not asked for yet.
  bool unpin_if_unused(Entry& entry);
  bool needs_job(bool trim_just_requested) const;
  void publish();
  void hand_off();

  std::uint64_t dispatch_limit() const;
  Dispatch dispatch();
  std::optional<std::size_t> select_start() const;
  void admit(std::size_t index, Dispatch& dispatch, std::uint64_t limit);
  void trim(std::uint64_t target, bool aggressive, Released& released);
  void evict(const TileReadKey& key, Released& released);
  void recycle(Released released);
  std::uint64_t queued_result_bytes() const;
  // Starts a dispatched read outside the lock, first handing the scheduler on when more
  // keys wait to start.
  void start_selected(StartedRead started);

  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::atomic<bool> queued_{false};
  std::atomic<bool> trim_requested_{false};
  std::shared_ptr<MemoryOwner> owner_;
  std::atomic<std::uint64_t> in_flight_{0};
  std::shared_ptr<TileReadExecutor> executor_;
  std::unordered_map<TileReadKey, Entry, TileReadKeyHash> entries_;
  std::vector<TileReadKey> start_queue_;
  std::set<DeferredSlot> deferred_;
  std::vector<TileReadKey> running_;
  std::uint64_t resident_ = 0;
  std::uint64_t pinned_ = 0;
  std::uint64_t tick_ = 0;
  std::multimap<std::uint64_t, ReusableBytes> spare_;
  std::uint64_t spare_total_ = 0;
};

// The memory owner class and tier of tile read schedulers: a cache that gives way to the
// documents' own memory (tier 0).
inline constexpr std::uint64_t kTileReadOwnerClass = 9;
inline constexpr std::uint64_t kTileReadOwnerTier = 1;

// An empty scheduler whose owner is registered with the budget; without an executor its
// jobs run on the process worker pool.
std::shared_ptr<TileReadScheduler> new_tile_read_scheduler(const std::shared_ptr<MemoryBudget>& budget,
                                                           std::shared_ptr<TileReadExecutor> executor = nullptr);

// One worker job for the scheduler.
void run_tile_job(const std::shared_ptr<TileReadScheduler>& scheduler);

inline constexpr std::uint64_t kTileReadMaxBytes = 8'388'608;
inline constexpr char kTileReadExceedsBacking[] = "Tile read exceeds backing";
inline constexpr char kTileResultExceedsBoundedRange[] = "Tile result exceeds bounded range";
inline constexpr char kConflictingRangeChecksum[] = "Conflicting immutable range checksum";
inline constexpr char kPackageTileMalformed[] = "Package tile is malformed";
inline constexpr char kRecoveryChecksumFailed[] = "Recovery resource checksum failed";

}  // namespace quib
