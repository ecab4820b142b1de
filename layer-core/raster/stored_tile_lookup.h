#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

struct DecodedSource;

// The decoded samples of the source's tile at (column, row), or the failure of reading it;
// none, without reading anything, when the source has no tile there.
std::optional<Result<std::vector<std::uint8_t>>> find_stored_tile(const DecodedSource& source,
                                                                  std::uint32_t column,
                                                                  std::uint32_t row);

}  // namespace quib
