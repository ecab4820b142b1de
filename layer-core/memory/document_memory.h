#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "layer-core/memory/memory_budget.h"
#include "layer-core/memory/memory_inventory.h"

namespace quib {

// The owner classes of a drawing's two owners.
inline constexpr std::uint64_t kMarkedDocumentClass = 7;
inline constexpr std::uint64_t kUnmarkedDocumentClass = 8;

// The totals of a recount.
struct DocumentMemoryTotals {
  std::uint64_t marked_buffer_bytes = 0;
  std::uint64_t unmarked_buffer_bytes = 0;
  // Revision plane records, plus the inventories' object bytes.
  std::uint64_t marked_plane_bytes = 0;
  std::uint64_t unmarked_plane_bytes = 0;
  // Buffers that only captured snapshots reach.
  std::uint64_t extra_buffer_bytes = 0;

  bool operator==(const DocumentMemoryTotals&) const = default;
};

class DocumentMemory;

// A captured snapshot's entry in its drawing's registry; the last reference going
// unregisters it.
class SnapshotRegistration {
 public:
  SnapshotRegistration(std::shared_ptr<const MemoryInventory> inventory,
                       std::weak_ptr<DocumentMemory> document,
                       std::shared_ptr<MemoryReservation> reservation);
  ~SnapshotRegistration();
  SnapshotRegistration(const SnapshotRegistration&) = delete;
  SnapshotRegistration& operator=(const SnapshotRegistration&) = delete;

  const std::shared_ptr<const MemoryInventory>& inventory() const { return inventory_; }
  const std::shared_ptr<MemoryReservation>& reservation() const { return reservation_; }

 private:
  std::shared_ptr<const MemoryInventory> inventory_;
  std::weak_ptr<DocumentMemory> document_;
  std::shared_ptr<MemoryReservation> reservation_;
};

// A drawing's memory record: two budget owners (class 7 carries the marked bytes, class 8 the
// unmarked ones), the published inventory and the registry of captured snapshots. Releasing
// it releases both owners.
class DocumentMemory : public std::enable_shared_from_this<DocumentMemory> {
 public:
  explicit DocumentMemory(std::shared_ptr<MemoryBudget> budget);
  DocumentMemory(const DocumentMemory&) = delete;
  DocumentMemory& operator=(const DocumentMemory&) = delete;

  const MemoryOwner& marked_owner() const { return *marked_owner_; }
  const MemoryOwner& unmarked_owner() const { return *unmarked_owner_; }
  const std::shared_ptr<MemoryBudget>& budget() const { return budget_; }
  // Set by the first publication; later publications of the drawing do not recount.
  bool published() const { return published_.load(); }
  // Set: publishing the drawing measures nothing. Clear when the record is created.
  bool measuring_off() const { return measuring_off_.load(); }
  void switch_measuring_off() { measuring_off_ = true; }
  // The totals of the newest recount.
  DocumentMemoryTotals totals() const;

  // Makes the inventory the published one, with the reservation (if any) as the record's
  // reservation, and recounts.
  void publish(std::shared_ptr<const MemoryInventory> inventory,
               std::shared_ptr<MemoryReservation> reservation);
  // Adds a registration of the inventory and recounts.
  std::shared_ptr<const SnapshotRegistration> add_registration(
      std::shared_ptr<const MemoryInventory> inventory, std::shared_ptr<MemoryReservation> reservation);
  // Recounts the published state and every live registration.
  void recompute();

 private:
  struct Registry {
    std::vector<std::weak_ptr<const SnapshotRegistration>> registrations;
    std::shared_ptr<const MemoryInventory> published_inventory;
    std::shared_ptr<MemoryReservation> reservation;
    std::uint64_t generation = 0;
  };
  struct Measurement {
    std::uint64_t measured_generation = 0;
    DocumentMemoryTotals totals;
  };
  // What one recount reads, taken under the registry lock.
  struct RecountView {
    std::shared_ptr<const MemoryInventory> published_inventory;
    std::vector<std::shared_ptr<const SnapshotRegistration>> registrations;
    std::uint64_t generation = 0;
    std::shared_ptr<MemoryReservation> reservation;
  };

  // Under the registry lock: drops the dead registrations, advances the generation and
  // takes what a recount reads.
  RecountView take_view();
  void recount(const RecountView& view);
  // Charges the totals to the two owners, and detaches the view's reservation.
  void join_budget(const RecountView& view, const DocumentMemoryTotals& totals);

  std::shared_ptr<MemoryOwner> marked_owner_;
  std::shared_ptr<MemoryOwner> unmarked_owner_;
  std::shared_ptr<MemoryBudget> budget_;
  std::mutex registry_lock_;
  Registry registry_;
  mutable std::mutex measurement_lock_;
  Measurement measurement_;
  std::atomic<bool> published_{false};
  std::atomic<bool> measuring_off_{false};
};

// What a drawing holds: its memory record and a reservation to hand over at the next
// publication.
struct DocumentMemoryHandle {
  std::shared_ptr<DocumentMemory> memory;
  std::shared_ptr<MemoryReservation> reservation;
};

// What a capture holds; releasing it releases the registration.
struct SnapshotHandle {
  std::shared_ptr<DocumentMemory> memory;
  std::shared_ptr<MemoryReservation> reservation;
  std::shared_ptr<const SnapshotRegistration> registration;
};

// A new memory record whose two owners are registered with the budget (without a rebalance).
DocumentMemoryHandle new_document_memory(std::shared_ptr<MemoryBudget> budget,
                                         std::shared_ptr<MemoryReservation> reservation);

// Makes the measured inventory the published one and recounts. The drawing calls it only
// while its record is not yet published.
void publish_snapshot(DocumentMemoryHandle& handle, MemoryInventory inventory);

// Registers the measured inventory of a captured copy of the published drawing and recounts.
SnapshotHandle register_snapshot(const DocumentMemoryHandle& handle, MemoryInventory inventory);

}  // namespace quib
