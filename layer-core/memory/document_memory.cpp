/*
 * Measures a drawing's memory and charges it to two budget owners, one for marked bytes and one
 * for unmarked bytes. Publishing and registering captured snapshots both update a registry under
 * registry_lock_. take_view then copies what a recount needs and stamps it with a rising
 * generation. recount walks the published inventory and every live capture into buffer maps
 * outside that lock, and join_budget stores the totals under measurement_lock_ only when their
 * generation is newer, then writes both owners' usage. Lock order is budget lock first, then
 * measurement lock.
 */
#include "layer-core/memory/document_memory.h"

#include <algorithm>
#include <string>
#include <utility>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/memory/memory_accounting.h"

namespace quib {
namespace {

// Adds every record of the map to the total its kind and mark select.
void add_records(const BufferRecordMap& records, DocumentMemoryTotals& totals) {
  for (const auto& [key, record] : records) {
    bool plane = key.kind == BufferKind::RevisionPlane;
    // Four buckets: plane or other buffer, each split by the record's mark.
    std::uint64_t& total = plane ? (record.marked ? totals.marked_plane_bytes : totals.unmarked_plane_bytes)
                                 : (record.marked ? totals.marked_buffer_bytes : totals.unmarked_buffer_bytes);
    total = saturating_add(total, record.bytes);
  }
}

// Merges the captured snapshots' records into the published ones; buffers that only the
// captures reach are added up as extra bytes.
void merge_captured(const BufferRecordMap& captured, BufferRecordMap& published, DocumentMemoryTotals& totals) {
  for (const auto& [key, record] : captured) {
    // report returns true only for keys the published map lacked; a shared key keeps the larger
    // byte count and either mark.
    bool inserted = published.report(key, record.bytes, record.marked);
    // Extra bytes are counted once per new key and are still summed into the buffer totals by
    // add_records.
    if (inserted && key.kind != BufferKind::RevisionPlane)
      totals.extra_buffer_bytes = saturating_add(totals.extra_buffer_bytes, record.bytes);
  }
}

}  // namespace

SnapshotRegistration::SnapshotRegistration(std::shared_ptr<const MemoryInventory> inventory,
                                           std::weak_ptr<DocumentMemory> document,
                                           std::shared_ptr<MemoryReservation> reservation)
    : inventory_(std::move(inventory)), document_(std::move(document)), reservation_(std::move(reservation)) {}

SnapshotRegistration::~SnapshotRegistration() {
  // By the time this destructor runs the registry's weak pointer is already expired, so the
  // recount's take_view drops it.
  if (std::shared_ptr<DocumentMemory> document = document_.lock()) document->recompute();
}

DocumentMemory::DocumentMemory(std::shared_ptr<MemoryBudget> budget)
    : marked_owner_(register_memory_owner(budget, kMarkedDocumentClass, 0, std::nullopt)),
      unmarked_owner_(register_memory_owner(budget, kUnmarkedDocumentClass, 0, std::nullopt)),
      budget_(std::move(budget)) {
  // An empty inventory lets a recount before the first publication dereference a valid one.
  registry_.published_inventory = std::make_shared<const MemoryInventory>();
}

DocumentMemoryTotals DocumentMemory::totals() const {
  std::lock_guard lock(measurement_lock_);
  return measurement_.totals;
}

void DocumentMemory::publish(std::shared_ptr<const MemoryInventory> inventory,
                             std::shared_ptr<MemoryReservation> reservation) {
  // The replaced inventory and reservation are released only after the recount, outside
  // every lock.
  std::shared_ptr<const MemoryInventory> previous_inventory;
  std::shared_ptr<MemoryReservation> previous_reservation;
  RecountView view;
  {
    std::lock_guard lock(registry_lock_);
    previous_inventory = std::exchange(registry_.published_inventory, std::move(inventory));
    // A null reservation leaves the record's current reservation in place.
    if (reservation) previous_reservation = std::exchange(registry_.reservation, std::move(reservation));
    view = take_view();
  }
  published_ = true;
  recount(view);
  // Clears the view's references first, so the replaced inventory and reservation are released
  // when the function returns.
  view = {};
}

std::shared_ptr<const SnapshotRegistration> DocumentMemory::add_registration(
    std::shared_ptr<const MemoryInventory> inventory, std::shared_ptr<MemoryReservation> reservation) {
  // weak_from_this needs the record to be owned by a shared_ptr, as new_document_memory makes it.
  auto registration =
      std::make_shared<const SnapshotRegistration>(std::move(inventory), weak_from_this(), std::move(reservation));
  {
    std::lock_guard lock(registry_lock_);
    registry_.registrations.push_back(registration);
  }
  recompute();
  return registration;
}

void DocumentMemory::recompute() {
  RecountView view;
  {
    std::lock_guard lock(registry_lock_);
    view = take_view();
  }
  recount(view);
}

DocumentMemory::RecountView DocumentMemory::take_view() {
  // Dropping dead entries here keeps the registry from growing with released captures.
  std::erase_if(registry_.registrations, [](const auto& registration) { return registration.expired(); });
  RecountView view;
  // Each view gets a higher generation than any earlier one, which is how join_budget orders
  // recounts that finish out of order.
  view.generation = ++registry_.generation;
  view.published_inventory = registry_.published_inventory;
  for (const auto& registration : registry_.registrations)
    if (auto live = registration.lock()) view.registrations.push_back(std::move(live));
  // A reservation that has been detached is left out, so it is detached at most once.
  if (registry_.reservation && registry_.reservation->attached()) view.reservation = registry_.reservation;
  return view;
}

void DocumentMemory::recount(const RecountView& view) {
  const MemoryInventory& published = *view.published_inventory;
  BufferRecordMap records;
  measure_tile_stores(published, records);
  DocumentMemoryTotals totals;
  totals.marked_plane_bytes = published.marked_object_bytes;
  totals.unmarked_plane_bytes = saturating_sub(published.object_bytes, published.marked_object_bytes);
  // Seeding with the published inventory keeps a capture that shares it from being counted twice.
  std::vector<const MemoryInventory*> visited = {&published};
  BufferRecordMap captured;
  for (const auto& registration : view.registrations) {
    const std::shared_ptr<MemoryReservation>& reservation = registration->reservation();
    // Memory of a snapshot with a reservation of its own is held by that reservation.
    if (reservation && reservation->attached() && reservation != view.reservation) continue;
    const MemoryInventory* inventory = registration->inventory().get();
    if (std::find(visited.begin(), visited.end(), inventory) != visited.end()) continue;
    visited.push_back(inventory);
    measure_tile_stores(*inventory, captured);
    // All of a capture's object bytes count as marked.
    totals.marked_plane_bytes = saturating_add(totals.marked_plane_bytes, inventory->object_bytes);
  }
  merge_captured(captured, records, totals);
  add_records(records, totals);
  join_budget(view, totals);
}

void DocumentMemory::join_budget(const RecountView& view, const DocumentMemoryTotals& totals) {
  // The budget guard is taken before the measurement lock, and both are held while the owners are
  // written.
  BudgetGuard guard(*budget_);
  if (view.reservation) {
    // Detaching releases the reservation's bytes now that the recount charges the document owners
    // instead.
    Result<bool> detached = detach_reservation(guard, *view.reservation, *marked_owner_);
    require_invariant(detached.has_value(), "reservation and document share a budget");
  }
  {
    std::lock_guard lock(measurement_lock_);
    // For example, if generation 6 finished first, a late generation 5 keeps the stored totals and
    // charges the generation 6 figures.
    if (view.generation > measurement_.measured_generation) measurement_ = {view.generation, totals};
    // A recount that finishes after a newer one still charges the newer totals.
    const DocumentMemoryTotals& stored = measurement_.totals;
    std::uint64_t marked = saturating_add(stored.marked_plane_bytes, stored.marked_buffer_bytes);
    std::uint64_t unmarked = saturating_add(stored.unmarked_plane_bytes, stored.unmarked_buffer_bytes);
    for (auto [owner, figure] : {std::pair{marked_owner_.get(), marked}, {unmarked_owner_.get(), unmarked}}) {
      Result<bool> changed = write_owner_usage(guard, *owner, {.usage = figure, .held = figure});
      if (!changed) invariant_failed("document rows share the document budget: " + changed.error());
      // The rebalance runs only if a figure changed; guard.finish then performs it or just
      // unlocks.
      if (*changed) guard.mark_rebalance();
    }
  }
  guard.finish();
}

DocumentMemoryHandle new_document_memory(std::shared_ptr<MemoryBudget> budget,
                                         std::shared_ptr<MemoryReservation> reservation) {
  return {std::make_shared<DocumentMemory>(std::move(budget)), std::move(reservation)};
}

void publish_snapshot(DocumentMemoryHandle& handle, MemoryInventory inventory) {
  // The handle's reservation is moved out, so it is handed over at most once.
  std::shared_ptr<MemoryReservation> reservation = std::move(handle.reservation);
  // A reservation already detached is dropped, so publish keeps the record's current one.
  if (reservation && !reservation->attached()) reservation.reset();
  handle.memory->publish(std::make_shared<const MemoryInventory>(std::move(inventory)), std::move(reservation));
}

SnapshotHandle register_snapshot(const DocumentMemoryHandle& handle, MemoryInventory inventory) {
  auto registration =
      handle.memory->add_registration(std::make_shared<const MemoryInventory>(std::move(inventory)), handle.reservation);
  return {handle.memory, handle.reservation, std::move(registration)};
}

}  // namespace quib
