#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layer-photo/photo/xmp/xmp_property_kept.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidXmpMetadata[] = "Invalid XMP metadata";

// Reads an XMP packet and returns the rdf:Description elements that keep at least one
// property after xmp_property_kept, each rewritten to carry every namespace declaration it
// needs; nothing when no property is kept. Malformed XML, a document type declaration, an
// undefined entity or more than 64 open elements give "Invalid XMP metadata".
Result<std::optional<std::vector<std::uint8_t>>> filter_xmp_packet(
    std::span<const std::uint8_t> packet, bool strip_location, XmpFilterMode mode);

// The verdict filter_xmp_packet gives on the same packet, the same error or none, reached
// without writing the kept descriptions: in time and memory proportional to the packet.
Status check_xmp_packet(std::span<const std::uint8_t> packet, bool strip_location, XmpFilterMode mode);

}  // namespace quib
