#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidXmpMetadata[] = "Invalid XMP metadata";

// Reads an XMP packet and returns the rdf:Description elements that keep at least one
// property after xmp_property_kept, each rewritten to carry every namespace declaration it
// needs; nothing when no property is kept. Malformed XML, a document type declaration, an
// undefined entity or more than 64 open elements give "Invalid XMP metadata".
Result<std::optional<std::vector<std::uint8_t>>> filter_xmp_packet(
    std::span<const std::uint8_t> packet, bool strip_location, std::uint8_t mode);

// The filter's one error text in place of the XML reader's own message.
std::unexpected<std::string> invalid_xmp_error(const std::string& reader_error);

}  // namespace quib
