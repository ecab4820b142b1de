/*
 * Keeps one entry per key, holding its state, waiters, pins and cached result, plus resident and
 * pinned byte totals that are published to the memory owner after changes. Requests register
 * waiters; wait polls the entry and, until it is finished, dispatches and starts reads on the
 * calling thread or sleeps on wake_. Finished results are lent out behind a TileReadPin whose
 * destruction calls drop_pin. withdraw and drop_pin unpin unused entries and hand the scheduler to
 * its executor or the worker pool when work remains. complete_read stores the reader's outcome and
 * wakes the waiters.
 */
#include "layer-core/tile_io/tile_read_scheduler.h"

#include <algorithm>
#include <limits>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/tile_io/tile_job_queue.h"

namespace quib {
namespace {

// How far the cache may grow above the bytes that are pinned.
constexpr std::uint64_t kCacheHeadroom = 33'554'432;

// These two failures keep their entry even with no waiters, so later requests for the key fail at
// once. Any other failure is erased once unused, so the next request reads the range again.
bool lasting_failure(const std::string& text) {
  return text == kPackageTileMalformed || text == kRecoveryChecksumFailed;
}

// Lends a result out: while it lives the entry stays pinned and its source's keeper alive.
class TileReadPin {
 public:
  TileReadPin(std::shared_ptr<TileReadScheduler> scheduler, TileReadKey key, std::shared_ptr<const void> keeper)
      : scheduler_(std::move(scheduler)), key_(key), keeper_(std::move(keeper)) {}
  TileReadPin(const TileReadPin&) = delete;
  TileReadPin& operator=(const TileReadPin&) = delete;
  // Each pin holds the scheduler through a shared pointer, so the scheduler outlives every lent
  // result.
  ~TileReadPin() { scheduler_->drop_pin(key_); }

 private:
  std::shared_ptr<TileReadScheduler> scheduler_;
  TileReadKey key_;
  std::shared_ptr<const void> keeper_;
};

}  // namespace

TileReadScheduler::TileReadScheduler(std::shared_ptr<MemoryOwner> owner, std::shared_ptr<TileReadExecutor> executor)
    : owner_(std::move(owner)), executor_(std::move(executor)) {}

std::shared_ptr<TileReadScheduler> new_tile_read_scheduler(const std::shared_ptr<MemoryBudget>& budget,
                                                           std::shared_ptr<TileReadExecutor> executor) {
  std::shared_ptr<MemoryOwner> owner =
      register_memory_owner(budget, kTileReadOwnerClass, kTileReadOwnerTier, std::nullopt);
  // The first job asks the budget for the cache's headroom, which makes the budget take
  // the scheduler's published figures over and plan its grant.
  owner->state().working_demand.store(kCacheHeadroom);
  return std::make_shared<TileReadScheduler>(std::move(owner), std::move(executor));
}

TileReadFigures TileReadScheduler::figures() const {
  std::lock_guard guard(lock_);
  return {resident_, pinned_, in_flight_.load(), entries_.size(), spare_total_};
}

std::optional<TileReadEntryView> TileReadScheduler::entry_view(const TileReadKey& key) const {
  std::lock_guard guard(lock_);
  auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return TileReadEntryView{found->second.state, found->second.waiters.size(), found->second.pins};
}

TileReadScheduler::Entry& TileReadScheduler::entry_of(const TileReadKey& key) {
  auto found = entries_.find(key);
  require_invariant(found != entries_.end(), "a tile read request without its entry");
  return found->second;
}

// Saturating, so the tick stops at its maximum instead of wrapping and reordering use ticks.
void TileReadScheduler::tick_once() { tick_ = saturating_add<std::uint64_t>(tick_, 1); }

// An entry is listed only while it is Idle with waiters, keyed by its smallest waiter priority and
// the tick of its first deferral. That tick is kept across refreshes, so changing waiters does not
// move the entry behind newer ones.
void TileReadScheduler::refresh_deferred(const TileReadKey& key, Entry& entry) {
  if (entry.in_deferred) deferred_.erase({entry.deferred_priority, *entry.deferred_tick, key});
  entry.in_deferred = entry.state == TileReadState::Idle && !entry.waiters.empty();
  if (!entry.in_deferred) return;
  entry.deferred_priority = std::ranges::min(entry.waiters, {}, &Waiter::priority).priority;
  if (!entry.deferred_tick) {
    entry.deferred_tick = tick_;
    tick_once();
  }
  deferred_.insert({entry.deferred_priority, *entry.deferred_tick, key});
}

void TileReadScheduler::leave_start_queue(const TileReadKey& key) {
  auto found = std::ranges::find(start_queue_, key);
  if (found == start_queue_.end()) return;
  *found = start_queue_.back();
  start_queue_.pop_back();
}

void TileReadScheduler::register_request(const TileReadKey& key, const TileReadSeed& seed,
                                         std::uint64_t request_id) {
  std::lock_guard guard(lock_);
  // Only a new key gets a default Idle entry; an existing entry keeps the seed of the request that
  // created it.
  auto [found, created] = entries_.try_emplace(key);
  Entry& entry = found->second;
  if (created) {
    entry.seed = seed;
    entry.use_tick = tick_;
  }
  // A Done entry that nobody waits on or holds is unpinned, so this first new waiter pins its
  // charge again.
  if (entry.state == TileReadState::Done && entry.waiters.empty() && entry.pins == 0)
    pinned_ = saturating_add(pinned_, entry.charged);
  // New waiters start without a waker and with priority 0; wait sets the waker flag.
  entry.waiters.push_back({false, request_id, 0});
  tick_once();
  refresh_deferred(key, entry);
  publish();
}

OwnedByteRange TileReadScheduler::pin_result(const TileReadKey& key, Entry& entry) {
  entry.use_tick = tick_;
  if (entry.pins == 0 && entry.waiters.empty()) pinned_ = saturating_add(pinned_, entry.charged);
  ++entry.pins;
  auto pin = std::make_shared<const TileReadPin>(shared_from_this(), key, entry.result.holder);
  return OwnedByteRange{entry.result.buffer, entry.result.start, entry.result.end, std::move(pin)};
}

// Returns nullopt while the caller must keep waiting, otherwise the result or the failure. An Idle
// entry is queued here while fewer than 18 keys are queued; otherwise it stays deferred for
// dispatch.
std::optional<Result<OwnedByteRange>> TileReadScheduler::poll(const TileReadKey& key, bool session_store,
                                                              std::uint32_t check_value) {
  tick_once();
  Entry& entry = entry_of(key);
  // A session-store request must match the entry's session-store flag and check value. A request
  // without session store accepts any entry.
  if (session_store && (!entry.seed.session_store || entry.seed.check_value != check_value))
    return fail(kConflictingRangeChecksum);
  switch (entry.state) {
    case TileReadState::Idle:
      if (start_queue_.size() < 18) {
        entry.state = TileReadState::Queued;
        refresh_deferred(key, entry);
        start_queue_.push_back(key);
      }
      return std::nullopt;
    case TileReadState::Queued:
    case TileReadState::Reading:
      return std::nullopt;
    case TileReadState::Done:
      // Each Done poll adds a pin, and the returned range carries the TileReadPin that removes it.
      return pin_result(key, entry);
    case TileReadState::Failed:
      return fail(entry.failure);
  }
  return std::nullopt;
}

Result<OwnedByteRange> TileReadScheduler::wait(const TileReadKey& key, std::uint64_t request_id,
                                               bool session_store, std::uint32_t check_value) {
  Lock lock(lock_);
  std::vector<Waiter>& waiters = entry_of(key).waiters;
  auto waiter = std::ranges::find(waiters, request_id, &Waiter::request_id);
  require_invariant(waiter != waiters.end(), "a waiting tile read without its waiter");
  // The waker flag gives this entry first rank in select_start and lets admit exceed the limit for
  // it.
  waiter->has_waker = true;
  while (true) {
    if (auto result = poll(key, session_store, check_value)) return std::move(*result);
    Dispatch dispatched = dispatch();
    // If dispatch changed nothing, the thread sleeps until wake_ is notified. Otherwise it does
    // the out-of-lock work itself and polls again.
    if (dispatched.started || !dispatched.released.reusable.empty() || !dispatched.released.dropped.empty()) {
      // The lock is dropped because recycle takes it itself, and a reader may finish into
      // complete_read before start_read returns.
      lock.unlock();
      recycle(std::move(dispatched.released));
      if (dispatched.started) start_selected(std::move(*dispatched.started));
      lock.lock();
    } else {
      wake_.wait(lock);
    }
  }
}

bool TileReadScheduler::unpin_if_unused(Entry& entry) {
  if (entry.pins != 0 || !entry.waiters.empty() || entry.state != TileReadState::Done) return false;
  pinned_ = saturating_sub(pinned_, entry.charged);
  // Only the call that flips trim_requested_ from false returns true, so each requested trim
  // forces one hand_off.
  return entry.seed.idle_mark->load() && !trim_requested_.exchange(true);
}

bool TileReadScheduler::needs_job(bool trim_just_requested) const {
  return trim_just_requested || resident_ > dispatch_limit() || !start_queue_.empty() || !deferred_.empty();
}

void TileReadScheduler::withdraw(const TileReadKey& key, std::uint64_t request_id) {
  Lock lock(lock_);
  Entry& entry = entry_of(key);
  std::erase_if(entry.waiters, [request_id](const Waiter& waiter) { return waiter.request_id == request_id; });
  bool trim_just_requested = unpin_if_unused(entry);
  // A failed entry that is not a lasting failure is dropped once nobody uses it.
  if (entry.state == TileReadState::Failed && entry.waiters.empty() && entry.pins == 0 &&
      !lasting_failure(entry.failure)) {
    entries_.erase(key);
  } else {
    refresh_deferred(key, entry);
  }
  publish();
  bool job = needs_job(trim_just_requested);
  // hand_off runs after unlocking, because an executor may run the job at once on this thread and
  // run_job takes the lock.
  lock.unlock();
  if (job) hand_off();
}

void TileReadScheduler::drop_pin(const TileReadKey& key) {
  Lock lock(lock_);
  Entry& entry = entry_of(key);
  --entry.pins;
  bool trim_just_requested = unpin_if_unused(entry);
  publish();
  bool job = needs_job(trim_just_requested);
  lock.unlock();
  if (job) hand_off();
}

void TileReadScheduler::complete_read(const TileReadKey& key, Result<OwnedByteRange> result, bool recyclable) {
  {
    std::lock_guard guard(lock_);
    Entry& entry = entry_of(key);
    require_invariant(entry.state == TileReadState::Reading, "a tile read finished twice");
    std::erase(running_, key);
    if (result) {
      require_invariant(result->in_bounds(), "a tile read result outside its buffer");
      entry.state = TileReadState::Done;
      entry.result = std::move(*result);
      entry.recyclable = recyclable;
      // With nobody waiting on or holding it, the finished result stays resident but is no longer
      // pinned.
      if (entry.waiters.empty() && entry.pins == 0) pinned_ = saturating_sub(pinned_, entry.charged);
    } else {
      entry.state = TileReadState::Failed;
      entry.failure = std::move(result.error());
      // A failure keeps no bytes, so its charge leaves both totals and is zeroed; a later evict
      // then subtracts nothing.
      resident_ = saturating_sub(resident_, entry.charged);
      pinned_ = saturating_sub(pinned_, entry.charged);
      entry.charged = 0;
      if (entry.waiters.empty() && !lasting_failure(entry.failure)) entries_.erase(key);
    }
    publish();
  }
  // Every blocked thread is woken, because waiters on all keys share this condition variable and
  // each one rechecks its own entry.
  wake_.notify_all();
}

void TileReadScheduler::source_released() {
  trim_requested_.store(true);
  hand_off();
}

void TileReadScheduler::publish() {
  in_flight_.store(running_.size() + start_queue_.size());
  OwnerFigures figures;
  figures.usage = resident_;
  figures.held = pinned_;
  // The scheduler asks for its pinned bytes plus the headroom. The budget's watchers run only when
  // publish returns true.
  figures.wanted = saturating_add(pinned_, kCacheHeadroom);
  if (owner_->report().publish(figures)) run_watchers(*owner_->budget());
}

void TileReadScheduler::hand_off() {
  // The flag allows at most one pending job per scheduler, and run_job clears it when the job
  // starts.
  if (queued_.exchange(true)) return;
  if (executor_) {
    executor_->execute(shared_from_this());
  } else {
    tile_job_push(shared_from_this());
  }
}

std::uint64_t TileReadScheduler::dispatch_limit() const {
  // For example, pinned 10,000,000 plus headroom 33,554,432 against a grant of 20,000,000 gives a
  // limit of 20,000,000.
  return std::min(saturating_add(pinned_, kCacheHeadroom), owner_->grant());
}

}  // namespace quib
