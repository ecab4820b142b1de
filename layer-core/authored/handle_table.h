#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"

namespace quib {

// The index of an authored object in the table of its kind; 0xFFFFFFFF is never a handle.
using AuthoredHandle = std::uint32_t;

// A table holds at most this many slots.
inline constexpr std::uint64_t kHandleSlotLimit = 0xFFFFFFFF;

inline constexpr char kDuplicateAuthoredIdentity[] = "Duplicate authored identity";
inline constexpr char kAuthoredHandleLimitExceeded[] = "Authored handle limit exceeded";
inline constexpr char kUnknownAuthoredHandle[] = "Unknown authored handle";
inline constexpr char kAuthoredHandleAlreadyInstalled[] = "Authored handle is already installed";

// The authored objects of one kind: slots in handle order, each bound for good to the
// identity it was reserved for and holding the object while it exists, and a map from
// identity to handle. Both parts are shared between copies of the table and made private
// before a change (copy-on-write); objects are immutable while shared and copied by
// object_mut when another holder has them. Slots are only ever appended.
template <typename T>
class HandleTable {
 public:
  struct Slot {
    AuthoredIdentity identity;
    std::shared_ptr<T> object;
  };
  using Slots = std::vector<Slot>;
  using IdentityMap = std::map<AuthoredIdentity, AuthoredHandle>;

  // An empty table; `slot_limit` is the number of slots it can hold at most.
  explicit HandleTable(std::uint64_t slot_limit = kHandleSlotLimit)
      : slots_(std::make_shared<Slots>()),
        by_identity_(std::make_shared<IdentityMap>()),
        slot_limit_(slot_limit) {}

  // Appends an empty slot bound to the identity.
  Result<AuthoredHandle> reserve_handle(const AuthoredIdentity& identity) {
    if (by_identity_->contains(identity)) return fail(kDuplicateAuthoredIdentity);
    if (slots_->size() >= slot_limit_) return fail(kAuthoredHandleLimitExceeded);
    auto handle = static_cast<AuthoredHandle>(slots_->size());
    private_part(slots_).push_back(Slot{identity, nullptr});
    private_part(by_identity_).emplace(identity, handle);
    return handle;
  }

  // Stores the object in the empty slot of a reserved handle; the object is dropped on failure.
  Status install_object(AuthoredHandle handle, T object) {
    Slots& slots = private_part(slots_);
    if (handle >= slots.size()) return fail(kUnknownAuthoredHandle);
    if (slots[handle].object) return fail(kAuthoredHandleAlreadyInstalled);
    slots[handle].object = std::make_shared<T>(std::move(object));
    return {};
  }

  // reserve_handle, then install_object at the new handle.
  Result<AuthoredHandle> insert_object(const AuthoredIdentity& identity, T object) {
    AuthoredHandle handle = TRY(reserve_handle(identity));
    TRY(install_object(handle, std::move(object)));
    return handle;
  }

  // Empties the slot (it keeps its identity) and gives its object: moved out when the slot
  // held the only reference, else a copy.
  std::optional<T> take_object(AuthoredHandle handle) {
    Slots& slots = private_part(slots_);
    if (handle >= slots.size() || !slots[handle].object) return std::nullopt;
    std::shared_ptr<T> taken = std::move(slots[handle].object);
    if (taken.use_count() == 1) return std::move(*taken);
    return *taken;
  }

  // The object of a handle for changing, copied first when anything else holds it.
  T* object_mut(AuthoredHandle handle) {
    Slots& slots = private_part(slots_);
    if (handle >= slots.size() || !slots[handle].object) return nullptr;
    std::shared_ptr<T>& object = slots[handle].object;
    if (object.use_count() != 1) object = std::make_shared<T>(std::as_const(*object));
    return object.get();
  }

  // The object of a handle; null for a handle out of range or an empty slot.
  const T* get(AuthoredHandle handle) const {
    return handle < slots_->size() ? (*slots_)[handle].object.get() : nullptr;
  }
  // A shared reference to the object of a handle, for a holder that keeps it.
  std::shared_ptr<const T> shared(AuthoredHandle handle) const {
    return handle < slots_->size() ? (*slots_)[handle].object : nullptr;
  }
  std::optional<AuthoredHandle> handle_of(const AuthoredIdentity& identity) const {
    auto found = by_identity_->find(identity);
    if (found == by_identity_->end()) return std::nullopt;
    return found->second;
  }
  std::optional<AuthoredIdentity> identity_of(AuthoredHandle handle) const {
    if (handle >= slots_->size()) return std::nullopt;
    return (*slots_)[handle].identity;
  }

  std::size_t slot_count() const { return slots_->size(); }
  // Every slot in handle order, live or not.
  const Slots& slots() const { return *slots_; }
  const IdentityMap& by_identity() const { return *by_identity_; }
  // Whether two tables hold the very same shared part (a copy and its original before a change).
  bool shares_slots_with(const HandleTable& other) const { return slots_ == other.slots_; }
  bool shares_map_with(const HandleTable& other) const { return by_identity_ == other.by_identity_; }

 private:
  // The part, made this table's own first when another table shares it.
  template <typename Part>
  static Part& private_part(std::shared_ptr<Part>& part) {
    if (part.use_count() != 1) part = std::make_shared<Part>(std::as_const(*part));
    return *part;
  }

  std::shared_ptr<Slots> slots_;
  std::shared_ptr<IdentityMap> by_identity_;
  std::uint64_t slot_limit_;
};

// Equal slot counts; slot by slot equal identities and either both slots empty or both
// objects equal under `object_eq` (which is asked even when both slots hold one shared
// object); and the same shared map or equal maps.
template <typename T, typename ObjectEq>
bool handle_table_eq(const HandleTable<T>& a, const HandleTable<T>& b, ObjectEq object_eq) {
  if (a.slot_count() != b.slot_count()) return false;
  for (std::size_t i = 0; i < a.slot_count(); ++i) {
    const auto& left = a.slots()[i];
    const auto& right = b.slots()[i];
    if (left.identity != right.identity) return false;
    if (!left.object || !right.object) {
      if (left.object || right.object) return false;
      continue;
    }
    if (!object_eq(*left.object, *right.object)) return false;
  }
  return a.shares_map_with(b) || a.by_identity() == b.by_identity();
}

}  // namespace quib
