/*
 * Implements the scheduler's dispatch step, which runs under its lock, and the work that follows
 * outside the lock. dispatch trims the cache, tops up the start queue from the deferred set, picks
 * at most one queued key and admits it if its charge fits; whatever it evicts is returned in
 * Released. recycle then files reusable buffers as spares and frees the rest after unlocking.
 * start_selected hands the admitted read to the source's reader together with a completion.
 * run_job chains these steps for a worker, and wait does the same on a blocked thread.
 */
#include <algorithm>
#include <limits>
#include <tuple>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/tile_io/tile_read_scheduler.h"
#include "layer-core/tile_io/tile_read_source.h"
#include "layer-core/tile_io/tile_size_class.h"

namespace quib {
namespace {

// At most this many reads run at once and this many keys wait in the start queue.
constexpr std::size_t kConcurrentReads = 18;
// The most bytes kept as spare buffers.
constexpr std::uint64_t kSpareBytes = 67'108'864;

}  // namespace

TileReadScheduler::Dispatch TileReadScheduler::dispatch() {
  Dispatch dispatched;
  std::uint64_t limit = dispatch_limit();
  bool aggressive = trim_requested_.exchange(false);
  // An aggressive trim runs only when one was requested since the last dispatch; a plain trim runs
  // only when resident bytes exceed the limit.
  if (aggressive || limit < resident_) trim(limit, aggressive, dispatched.released);
  // The deferred set is ordered by smallest waiter priority, then first-deferral tick, then key,
  // so begin() is the most urgent and oldest entry. Marking it Queued makes refresh_deferred
  // remove it from the set, which ends the loop.
  while (start_queue_.size() < kConcurrentReads && !deferred_.empty()) {
    TileReadKey key = std::get<2>(*deferred_.begin());
    Entry& entry = entry_of(key);
    entry.state = TileReadState::Queued;
    refresh_deferred(key, entry);
    start_queue_.push_back(key);
  }
  // At most one read is admitted per dispatch. start_selected hands the scheduler on again while
  // keys remain queued.
  if (running_.size() < kConcurrentReads) {
    if (std::optional<std::size_t> index = select_start()) admit(*index, dispatched, limit);
  }
  publish();
  return dispatched;
}

std::optional<std::size_t> TileReadScheduler::select_start() const {
  std::optional<std::size_t> best;
  std::tuple<bool, std::uint64_t, std::size_t, std::uint64_t> best_rank;
  for (std::size_t index = 0; index < start_queue_.size(); ++index) {
    const TileReadKey& key = start_queue_[index];
    const Entry& entry = entries_.at(key);
    bool woken = std::ranges::any_of(entry.waiters, &Waiter::has_waker);
    std::uint64_t priority = entry.waiters.empty() ? std::numeric_limits<std::uint64_t>::max()
                                                   : std::ranges::min(entry.waiters, {}, &Waiter::priority).priority;
    auto same_source = static_cast<std::size_t>(std::ranges::count(running_, key.source_id, &TileReadKey::source_id));
    // Tuples compare left to right: entries with a thread blocked in wait come first (false sorts
    // before true), then the smallest waiter priority, then the fewest running reads on the same
    // source, then the oldest use tick. For example, two woken priority-0 entries, one on a source
    // with two running reads and one on a source with none, pick the latter. Ties keep the earlier
    // index, because only a strictly smaller rank replaces the best.
    auto rank = std::make_tuple(!woken, priority, same_source, entry.use_tick);
    if (!best || rank < best_rank) {
      best = index;
      best_rank = rank;
    }
  }
  return best;
}

void TileReadScheduler::admit(std::size_t index, Dispatch& dispatched, std::uint64_t limit) {
  TileReadKey key = start_queue_[index];
  Entry& entry = entry_of(key);
  std::uint64_t charge = entry.seed.result_size;
  std::uint64_t start_limit = limit;
  // When a thread is blocked on this entry, the limit rises to at least pinned plus this charge,
  // so the waiter can proceed even when the grant is below the pinned bytes. For example, with
  // pinned 40, charge 4 and limit 30, the start limit becomes 44.
  if (std::ranges::any_of(entry.waiters, &Waiter::has_waker))
    start_limit = std::max(start_limit, saturating_add(pinned_, charge));
  // Trims to make room for the charge first. If resident plus charge still exceeds the start
  // limit, the key stays queued for a later dispatch.
  trim(saturating_sub(start_limit, charge), false, dispatched.released);
  if (saturating_add(charge, resident_) > start_limit) return;
  // Taken last, so that no reference to the source is dropped under the lock.
  std::shared_ptr<const TileReadSource> source = entry.seed.source.lock();
  if (!source) {
    // Nobody can read the range of a source that has gone.
    evict(key, dispatched.released);
    return;
  }
  // Swap-with-last removal. The start queue has no order, because select_start scans it whole.
  start_queue_[index] = start_queue_.back();
  start_queue_.pop_back();
  entry.state = TileReadState::Reading;
  entry.charged = charge;
  running_.push_back(key);
  // While the read runs, its charge counts as both resident and pinned. complete_read drops the
  // pin, or on failure drops both.
  resident_ = saturating_add(resident_, charge);
  pinned_ = saturating_add(pinned_, charge);
  StartedRead started{key, std::move(source), nullptr};
  std::uint64_t size_class = tile_size_class(key.length);
  // A spare buffer is reused only when the charge covers a whole size-class buffer and no one else
  // holds that buffer. Taking it out of reusable keeps recycle from filing it as a spare again.
  if (charge >= size_class) {
    std::vector<ReusableBytes>& reusable = dispatched.released.reusable;
    auto fit = std::ranges::find_if(reusable, [size_class](const ReusableBytes& buffer) {
      return buffer->size() == size_class && buffer.use_count() == 1;
    });
    if (fit != reusable.end()) {
      started.reuse = std::move(*fit);
      reusable.erase(fit);
    }
  }
  dispatched.started = std::move(started);
}

// Removes the entry from the deferred set and the start queue and subtracts its charge. Its bytes
// go into released, so they are freed or kept as spares only after the lock is dropped. wake_ is
// notified only if some request still waited on the entry.
void TileReadScheduler::evict(const TileReadKey& key, Released& released) {
  auto found = entries_.find(key);
  Entry& entry = found->second;
  if (entry.in_deferred) deferred_.erase({entry.deferred_priority, *entry.deferred_tick, key});
  leave_start_queue(key);
  resident_ = saturating_sub(resident_, entry.charged);
  if (entry.result.buffer && entry.recyclable) {
    // The completion made this buffer as a mutable one for the reader to fill.
    released.reusable.push_back(std::const_pointer_cast<std::vector<std::uint8_t>>(std::move(entry.result.buffer)));
  }
  if (entry.result.buffer || entry.result.holder) released.dropped.push_back(std::move(entry.result));
  bool had_waiters = !entry.waiters.empty();
  entries_.erase(found);
  if (had_waiters) wake_.notify_all();
}

void TileReadScheduler::trim(std::uint64_t target, bool aggressive, Released& released) {
  // Spare buffers count toward resident, so they go first, smallest first, because the multimap is
  // keyed by size.
  while (resident_ > target && !spare_.empty()) {
    auto smallest = spare_.begin();
    resident_ = saturating_sub(resident_, smallest->first);
    spare_total_ = saturating_sub(spare_total_, smallest->first);
    released.reusable.push_back(std::move(smallest->second));
    spare_.erase(smallest);
  }
  auto unused = [](const Entry& entry) { return entry.pins == 0 && entry.waiters.empty(); };
  if (aggressive) {
    std::vector<TileReadKey> stale;
    for (const auto& [key, entry] : entries_) {
      // The aggressive pass removes unused entries whose source has gone, and finished entries
      // whose source's idle mark is set, whatever the target.
      bool gone = entry.seed.source.expired() && entry.state != TileReadState::Reading;
      bool idle_done = entry.state == TileReadState::Done && entry.seed.idle_mark->load();
      if (unused(entry) && (gone || idle_done)) stale.push_back(key);
    }
    for (const TileReadKey& key : stale) evict(key, released);
  }
  if (resident_ <= target) return;
  std::vector<std::pair<std::uint64_t, TileReadKey>> oldest_first;
  for (const auto& [key, entry] : entries_)
    if (unused(entry) && entry.state == TileReadState::Done) oldest_first.push_back({entry.use_tick, key});
  std::ranges::sort(oldest_first);
  // Evicting a little below the target leaves room for the next few results.
  std::uint64_t floor = target >= pinned_ ? target - (target - pinned_) / 8 : target;
  for (const auto& [use_tick, key] : oldest_first) {
    if (resident_ <= floor) break;
    evict(key, released);
  }
}

void TileReadScheduler::recycle(Released released) {
  std::vector<ReusableBytes> freed;
  {
    std::lock_guard guard(lock_);
    // With no reads running or queued, room is zero and every released buffer is freed.
    std::uint64_t room = std::min(kSpareBytes, queued_result_bytes());
    std::uint64_t limit = dispatch_limit();
    for (ReusableBytes& buffer : released.reusable) {
      std::uint64_t size = buffer->size();
      // A buffer is kept only if nothing else holds it, its size is exactly a size class, the
      // spares stay within room, and it still fits under the dispatch limit. Kept spares count
      // toward resident.
      bool keep = buffer.use_count() == 1 && tile_size_class(size) == size &&
                  saturating_add(spare_total_, size) <= room && saturating_add(size, resident_) <= limit;
      if (!keep) {
        freed.push_back(std::move(buffer));
        continue;
      }
      spare_total_ += size;
      resident_ = saturating_add(resident_, size);
      spare_.emplace(size, std::move(buffer));
    }
  }
  // Freed here, after the lock is released.
  released.dropped.clear();
  freed.clear();
}

std::uint64_t TileReadScheduler::queued_result_bytes() const {
  std::uint64_t total = 0;
  for (const auto* keys : {&running_, &start_queue_})
    for (const TileReadKey& key : *keys) total = saturating_add(total, entries_.at(key).seed.result_size);
  return total;
}

void TileReadScheduler::start_selected(StartedRead started) {
  bool more;
  bool session_store;
  std::uint32_t check_value;
  {
    std::lock_guard guard(lock_);
    // The flag is read under the lock. Handing off before start_read lets another job admit the
    // next key while this thread is inside the reader.
    more = !start_queue_.empty();
    const Entry& entry = entry_of(started.key);
    session_store = entry.seed.session_store;
    check_value = entry.seed.check_value;
  }
  if (more) hand_off();
  // The completion holds a shared pointer to the scheduler, which keeps the scheduler alive until
  // the reader finishes.
  TileReadCompletion completion(shared_from_this(), started.key, std::move(started.reuse));
  started.source->reader().start_read(started.key.offset, started.key.length, session_store, check_value,
                                      std::move(completion));
}

void TileReadScheduler::run_job() {
  // Cleared first, so an event during this job can queue another one through hand_off.
  queued_.store(false);
  std::uint64_t demand = owner_->state().working_demand.load();
  Dispatch dispatched;
  {
    std::lock_guard guard(lock_);
    dispatched = dispatch();
  }
  recycle(std::move(dispatched.released));
  // Called after recycle has released the lock, with the demand read at the start of the job.
  request_working_memory(*owner_, demand);
  if (dispatched.started) start_selected(std::move(*dispatched.started));
}

void run_tile_job(const std::shared_ptr<TileReadScheduler>& scheduler) { scheduler->run_job(); }

}  // namespace quib
