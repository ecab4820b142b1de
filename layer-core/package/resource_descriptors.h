#pragma once

#include <memory>
#include <span>
#include <vector>

#include "layer-core/document/preserved_content.h"
#include "layer-core/json/package_json.h"

namespace quib {

// Appends, for each preserved resource in order, its descriptor at the worst-case location:
// the largest offset the pack could give it.
void estimate_preserved_descriptors(std::span<const std::shared_ptr<const PreservedResource>> run,
                                    std::vector<PackageJson>& descriptors);

}  // namespace quib
