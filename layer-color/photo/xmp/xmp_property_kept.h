#pragma once

#include <cstdint>
#include <string_view>

namespace quib {

// What the XMP filter is asked to keep.
enum XmpFilterMode : std::uint8_t {
  // Everything except history, structure, thumbnails, gain maps and camera data (and, with
  // location stripping, where the photo was taken).
  kXmpImportMode = 0,
  // Rights and authorship only.
  kXmpRightsMode = 1,
};

// Whether a property, named by its namespace (empty for none) and local name, is kept.
// Any mode other than the two above keeps nothing.
bool xmp_property_kept(std::string_view namespace_name, std::string_view local_name,
                       bool strip_location, std::uint8_t mode);

}  // namespace quib
