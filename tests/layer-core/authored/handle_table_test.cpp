/*
 * Tests HandleTable, which gives each AuthoredIdentity a handle numbered from 0 in reservation
 * order and keeps at most one object per slot. Reserving takes a slot with no object, install
 * fills a reserved empty slot, insert does both, and take empties a slot while its identity
 * mapping stays. Copies share the slot list and identity map until a change, which
 * shares_slots_with and shares_map_with reveal. handle_table_eq compares tables slot by slot with
 * the given predicate.
 */
#include "layer-core/authored/handle_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace quib::handle_table_test {
namespace {

// Only the first byte is set, so distinct first bytes give distinct identities.
AuthoredIdentity identity(std::uint8_t first) {
  AuthoredIdentity made;
  made.bytes[0] = first;
  return made;
}

struct Note {
  std::string text;
  bool operator==(const Note&) const = default;
};

using Table = HandleTable<Note>;

// Turns success into "ok" so each outcome can be compared as one string.
std::string error_of(const Status& status) { return status ? "ok" : status.error(); }
std::string error_of(const Result<AuthoredHandle>& handle) { return handle ? "ok" : handle.error(); }

// After each refused call the slot count and the existing objects are checked again, showing a
// failure changes nothing.
TEST(HandleTable, EachErrorLeavesTheContentsAsTheyWere) {
  Table table;
  EXPECT_EQ(table.slot_count(), 0u);
  EXPECT_EQ(table.get(0), nullptr);
  EXPECT_EQ(error_of(table.install_object(0, Note{"x"})), "Unknown authored handle");

  // The first reservation gets handle 0 and the next gets 1.
  EXPECT_EQ(table.reserve_handle(identity(0xA)).value(), 0u);
  EXPECT_EQ(error_of(table.reserve_handle(identity(0xA))), "Duplicate authored identity");
  EXPECT_EQ(table.slot_count(), 1u);
  EXPECT_EQ(table.reserve_handle(identity(0xB)).value(), 1u);
  EXPECT_TRUE(table.install_object(1, Note{"first"}));
  EXPECT_EQ(error_of(table.install_object(1, Note{"second"})), "Authored handle is already installed");
  EXPECT_EQ(table.get(1)->text, "first");
  EXPECT_EQ(error_of(table.insert_object(identity(0xB), Note{"again"})), "Duplicate authored identity");
  EXPECT_EQ(table.slot_count(), 2u);
  EXPECT_EQ(table.get(0), nullptr);

  // The constructor argument caps the table at two slots; an insert uses up a slot just as a
  // reserve does.
  Table small(2);
  EXPECT_TRUE(small.insert_object(identity(1), Note{"a"}));
  EXPECT_TRUE(small.reserve_handle(identity(2)));
  EXPECT_EQ(error_of(small.reserve_handle(identity(3))), "Authored handle limit exceeded");
  EXPECT_EQ(small.slot_count(), 2u);
  // The refused reservation left no mapping behind for identity 3.
  EXPECT_FALSE(small.handle_of(identity(3)));
}

// Taking gives back the object and empties the slot, but the handle and identity still map to each
// other. A handle past the end, such as 5, yields nothing and adds no slot.
TEST(HandleTable, TakenObjectKeepsItsSlotAndCanBeReinstalled) {
  Table table;
  AuthoredHandle handle = table.insert_object(identity(7), Note{"layer"}).value();
  std::optional<Note> taken = table.take_object(handle);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->text, "layer");
  EXPECT_EQ(table.get(handle), nullptr);
  EXPECT_EQ(table.handle_of(identity(7)), handle);
  EXPECT_EQ(table.identity_of(handle), identity(7));
  EXPECT_FALSE(table.take_object(handle));
  EXPECT_TRUE(table.install_object(handle, Note{"back"}));
  EXPECT_EQ(table.get(handle)->text, "back");
  EXPECT_FALSE(table.take_object(5));
  EXPECT_EQ(table.object_mut(5), nullptr);
  EXPECT_EQ(table.slot_count(), 1u);
}

TEST(HandleTable, CopiesShareTheirPartsUntilOneChanges) {
  Table original;
  AuthoredHandle empty = original.reserve_handle(identity(1)).value();
  AuthoredHandle full = original.insert_object(identity(2), Note{"shared"}).value();

  Table copy = original;
  EXPECT_TRUE(copy.shares_slots_with(original));
  EXPECT_TRUE(copy.shares_map_with(original));
  EXPECT_EQ(copy.get(full), original.get(full));

  // Filling a slot unshares only the slot list; the identity map is untouched, so it is still
  // shared.
  ASSERT_TRUE(copy.install_object(empty, Note{"only in the copy"}));
  EXPECT_FALSE(copy.shares_slots_with(original));
  EXPECT_EQ(original.get(empty), nullptr);
  EXPECT_TRUE(copy.shares_map_with(original));

  // A change through the copy copies the object first; the original keeps its value.
  copy.object_mut(full)->text = "changed";
  EXPECT_EQ(original.get(full)->text, "shared");
  EXPECT_EQ(copy.get(full)->text, "changed");

  // Taking an object another table holds gives an equal copy and leaves that table alone.
  Table second = original;
  std::optional<Note> taken = second.take_object(full);
  EXPECT_EQ(taken, Note{"shared"});
  EXPECT_EQ(original.get(full)->text, "shared");

  // An object held only here is changed in place.
  const Note* before = copy.get(full);
  // The earlier object_mut left the copy as the only holder of this object, so no second copy is
  // made.
  EXPECT_EQ(copy.object_mut(full), before);

  // Reserving in a copy leaves the original's map as it was.
  Table third = original;
  // A reservation changes the map, so the copy gets its own map and the original keeps two slots.
  ASSERT_TRUE(third.reserve_handle(identity(3)));
  EXPECT_FALSE(original.handle_of(identity(3)));
  EXPECT_EQ(original.slot_count(), 2u);
}

// A mutating call unshares the slot list before the handle is checked, so even a refused install
// or object_mut at 9 does it; a get at 9 does not.
TEST(HandleTable, FailingChangesStillTakeAPrivateSlotList) {
  Table original;
  ASSERT_TRUE(original.insert_object(identity(1), Note{"a"}));
  Table copy = original;
  EXPECT_FALSE(copy.install_object(9, Note{"b"}));
  EXPECT_FALSE(copy.shares_slots_with(original));
  EXPECT_EQ(copy.get(0)->text, "a");
  Table other = original;
  EXPECT_EQ(other.object_mut(9), nullptr);
  EXPECT_FALSE(other.shares_slots_with(original));
  Table reader = original;
  EXPECT_EQ(reader.get(9), nullptr);
  EXPECT_TRUE(reader.shares_slots_with(original));
}

// The predicate decides even when both tables hold the same object: a NaN makes a table unequal to
// itself. Another identity, an extra empty slot or a taken object also make tables unequal.
TEST(HandleTable, EqualityAsksEveryObjectEvenWhenShared) {
  HandleTable<float> table;
  ASSERT_TRUE(table.insert_object(identity(1), 1.5f));
  HandleTable<float> copy = table;
  EXPECT_TRUE(handle_table_eq(table, copy, std::equal_to<>()));
  HandleTable<float> other;
  ASSERT_TRUE(other.insert_object(identity(2), 1.5f));
  EXPECT_FALSE(handle_table_eq(table, other, std::equal_to<>()));
  *copy.object_mut(0) = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(handle_table_eq(copy, copy, std::equal_to<>()));
  HandleTable<float> longer = table;
  ASSERT_TRUE(longer.reserve_handle(identity(3)));
  EXPECT_FALSE(handle_table_eq(table, longer, std::equal_to<>()));
  HandleTable<float> emptied = table;
  ASSERT_TRUE(emptied.take_object(0));
  EXPECT_FALSE(handle_table_eq(table, emptied, std::equal_to<>()));
}

}  // namespace
}  // namespace quib::handle_table_test
