/*
 * Tests the package inventory. new_package_inventory fixes the worker-transfer flag and record
 * context at creation and starts the descriptor bound at zero. merge_opaque_resources combines the
 * inventory's preserved slots with a list of preserved resources without changing the slots.
 * check_identity_overlap reports when a registered resource identity is also the drawing identity
 * or one of the object identities.
 */
#include "layer-core/package_resources/package_inventory.h"

#include <gtest/gtest.h>

#include <set>

#include "layer-core/package_resources/resource_encoders.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::package_inventory_test {
namespace {

// Builds a preserved ICC resource that differs from another only by identity and CRC, so two calls
// with the same pair give separate objects the merge treats as equal.
std::shared_ptr<const PreservedResource> preserved(AuthoredIdentity identity, std::uint32_t crc) {
  auto resource = std::make_shared<PreservedResource>();
  resource->identity = identity;
  resource->type = "quib.icc/1";
  resource->encoding = "raw";
  resource->crc32 = crc;
  return resource;
}

TEST(PackageInventory, ModesAreFixedWhenMade) {
  PackageInventory dry_run = new_package_inventory(true, RecordContext::Private);
  EXPECT_TRUE(dry_run.worker_transfer);
  EXPECT_EQ(dry_run.context, RecordContext::Private);
  EXPECT_EQ(dry_run.descriptor_bound, 0u);
  PackageInventory save = new_package_inventory(false, RecordContext::Package);
  EXPECT_FALSE(save.worker_transfer);
  EXPECT_EQ(save.context, RecordContext::Package);
}

TEST(PackageInventory, MergingOpaqueResourcesCarriesEqualOnesOnce) {
  AuthoredIdentity shared = new_random_identity();
  PackageInventory inventory;
  // The slot and the list's first entry are separate objects with the same identity and CRC 1,
  // while carried appears twice in the list.
  inventory.slots.emplace(shared, preserved(shared, 1));
  auto carried = preserved(new_random_identity(), 2);
  std::vector<std::shared_ptr<const PreservedResource>> list{preserved(shared, 1), carried, carried};
  // Equal duplicates collapse, so the merge yields two entries: the shared identity once and
  // carried once.
  PreservedResourceMap merged = merge_opaque_resources(inventory, list).value();
  EXPECT_EQ(merged.size(), 2u);
  // For the shared identity the slot's own object is kept, not the list's equal copy.
  EXPECT_EQ(merged.at(shared), inventory.slots.at(shared));
  // The merge returns a new map and leaves the inventory's slots as they were.
  EXPECT_EQ(inventory.slots.size(), 1u);

  // CRC 3 under the shared identity differs from the slot's CRC 1, so the merge fails instead of
  // choosing one.
  list.push_back(preserved(shared, 3));
  EXPECT_EQ(merge_opaque_resources(inventory, list).error(), "Conflicting opaque resource identity");
}

TEST(PackageInventory, ResourceIdentitiesMustNotBeObjectOrDrawingIdentities) {
  auto tile = test::resident_tile(test::patterned_bytes(8, 1));
  PackageInventory inventory;
  ASSERT_TRUE(register_tile_resource(inventory, tile));
  AuthoredIdentity drawing = new_random_identity();
  std::set<AuthoredIdentity> objects{new_random_identity()};
  // A fresh drawing identity and an unrelated object set don't overlap the tile. Using the tile's
  // uuid as the drawing, or adding it to the objects, does.
  EXPECT_FALSE(check_identity_overlap(inventory, drawing, objects));
  EXPECT_TRUE(check_identity_overlap(inventory, tile->uuid, objects));
  objects.insert(tile->uuid);
  EXPECT_TRUE(check_identity_overlap(inventory, drawing, objects));
}

}  // namespace
}  // namespace quib::package_inventory_test
