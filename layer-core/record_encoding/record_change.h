#pragma once

#include <memory>
#include <variant>

#include "layer-core/artwork/artwork.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/authored/guides.h"
#include "layer-core/authored/handle_table.h"

namespace quib {

// One authored object as it now stands, handed to its record encoder: its identity, its
// handle and the object itself, shared with the artwork's table (null when the object was
// removed).
template <typename T>
struct ObjectChange {
  AuthoredIdentity identity;
  AuthoredHandle handle = 0;
  std::shared_ptr<const T> object;
};

// One variant per object kind, in the order of the artwork's tables.
using RecordChange =
    std::variant<ObjectChange<Composition>, ObjectChange<Stack>, ObjectChange<Occurrence>, ObjectChange<PaintSource>,
                 ObjectChange<ImageObject>, ObjectChange<VectorObject>, ObjectChange<CoverageSource>,
                 ObjectChange<EffectObject>, ObjectChange<Selection>, ObjectChange<Guides>, ObjectChange<Output>>;

// The change of the object in a table slot.
template <typename T>
ObjectChange<T> object_change(const HandleTable<T>& table, AuthoredHandle handle) {
  return {table.slots()[handle].identity, handle, table.shared(handle)};
}

}  // namespace quib
