#pragma once

#include <vector>

#include "layer-core/artwork/vector_content.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/record_encoding/record_change.h"

namespace quib {

inline constexpr char kConflictingSlotResourceIdentity[] = "Conflicting slot resource identity";

// The "quib.vector-object/1" record of a vector object.
Result<PackageJson> encode_vector_object_record(const ObjectChange<VectorObject>& change, PackageInventory& inventory);

// Registers every item chunk of the content under its identity; their references in order.
Result<PackageJson::Array> register_item_chunks(const VectorContent& content, PackageInventory& inventory);

// The reference of a slot's content: an image's record, or a preserved resource kept among
// the inventory's slots.
Result<PackageJson> register_slot_resource(const VectorSlot& slot, PackageInventory& inventory);

// "slots": one reference per slot, left out without slots.
Status put_slots(PackageJson& data, const std::vector<VectorSlot>& slots, PackageInventory& inventory);

}  // namespace quib
