#pragma once

#include "layer-core/drawing/drawing_error.h"
#include "layer-core/drawing/resource_inventory.h"

namespace quib {

inline constexpr char kConflictingSelectionIdentity[] = "Conflicting immutable selection identity";
inline constexpr char kConflictingSelectionResourceKind[] = "Conflicting immutable selection resource kind";
inline constexpr char kConflictingVectorChunkIdentity[] = "Conflicting immutable vector chunk identity";
inline constexpr char kConflictingPreservedIdentity[] = "Conflicting immutable preserved resource identity";

// Registers every resource the inventory reaches in a fresh package inventory, as a save
// would, and checks the identities of selection chunks, vector chunks, preserved resources,
// objects and placed images against each other. A failure is InvalidArtwork with its text.
DrawingStatus check_resource_inventory(const ResourceInventory& inventory);

}  // namespace quib
