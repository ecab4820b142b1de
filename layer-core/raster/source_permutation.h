#pragma once

#include <cstdint>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/sample_permutation.h"

namespace quib {

inline constexpr char kImageExceedsBudget[] = "The image exceeds the memory budget";

// A new source of the given size whose every pixel is a byte-for-byte copy of the source
// pixel the permutation names. Tiles the permutation leaves in place are shared; the
// stored size of new tiles is charged against the byte limit. The input never changes.
Result<DecodedSource> permute_source(const DecodedSource& source, std::uint32_t new_width,
                                     std::uint32_t new_height,
                                     const SamplePermutation& permutation,
                                     std::uint64_t byte_limit, const CancelFlag& cancel);

}  // namespace quib
