#include "layer-core/package/resource_descriptors.h"

#include <cstdint>
#include <limits>

#include "layer-core/package/descriptor_text.h"
#include "layer-core/package/pack_layout.h"
#include "layer-core/package/preserved_resources.h"

namespace quib {
namespace {

// The longest length or offset a descriptor can hold, in decimal digits.
std::string largest_decimal() { return decimal_text(std::numeric_limits<std::uint64_t>::max()); }

}  // namespace

void estimate_preserved_descriptors(std::span<const std::shared_ptr<const PreservedResource>> run,
                                    std::vector<PackageJson>& descriptors) {
  for (const std::shared_ptr<const PreservedResource>& resource : run)
    descriptors.push_back(preserved_descriptor(*resource, pack_location(largest_decimal())));
}

}  // namespace quib
