#pragma once

#include <cstdint>

#include "layer-core/io/buffered_reader.h"

namespace quib {

inline constexpr char kExrNotFlatSinglePart[] = "OpenEXR requires a flat, single-part scanline image";
inline constexpr char kExrNameTooLong[] = "OpenEXR attribute name is too long";
inline constexpr char kExrHeaderOverBudget[] = "OpenEXR header exceeds the memory budget";
inline constexpr char kInvalidExrHeader[] = "Invalid OpenEXR header";

// Reads one NUL-terminated attribute or type name byte by byte, counting every byte
// (the NUL too) into `count`; more than `limit` counted bytes, or 256 bytes without a
// NUL, is refused. The name is not kept; the result is its length, 0 for the empty name
// that ends the header.
Result<std::uint64_t> exr_read_attribute_name(std::uint64_t limit, BufferedReader& input, std::uint64_t& count);

// Checks the magic and the version (2, with long names allowed, nothing tiled, deep or
// multi-part) and bounds the header before any library parses it: the 8 bytes of magic
// and version, every name byte and 4 + the size of every attribute value together must
// stay within min(codec_budget, 1 MiB). Values are read and dropped. A header of more
// than 4096 attributes, or whose channel lists hold more than 4096 entries together, is
// refused as over the budget once it has been read to its end. Leaves the input after
// the header.
Status prescan_exr(BufferedReader& input, std::uint64_t codec_budget);

}  // namespace quib
