#pragma once

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/package_layout/pack_layout.h"
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

// Places the preserved resources a save carries into the tile pack after the authored ones,
// in the given order. One that an authored resource of the same identity already stands for
// must have that resource's descriptor (its location aside) and the same bytes, and adds
// nothing; any other is appended as a range segment, its length and CRC-32 taken from its
// descriptor, so no byte of it is read. On failure the pack is left as it was.
Status carry_opaque_resources(const PreservedResourceMap& preserved, PackLayout& pack,
                              const CancelFlag& cancel);

}  // namespace quib
