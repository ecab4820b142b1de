#pragma once

#include <cstdint>
#include <string_view>

namespace quib {

// What the XMP filter is asked to keep.
enum class XmpFilterMode : std::uint8_t {
  // Everything except history, structure, thumbnails, gain maps and camera data (and, with
  // location stripping, where the photo was taken).
  Import = 0,
  // Rights and authorship only.
  Rights = 1,
};

// Whether a property, named by its namespace (empty for none) and local name, is kept.
// Any mode other than the two above keeps nothing.
bool xmp_property_kept(std::string_view namespace_name, std::string_view local_name,
                       bool strip_location, XmpFilterMode mode);

}  // namespace quib
