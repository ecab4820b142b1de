/*
 * Decides, by mode, whether a property named by its resolved namespace and local name survives
 * filtering, using fixed tables searched linearly with exact string comparison. Import drops whole
 * namespaces first, then listed properties, then location properties when stripping is asked for.
 * Rights keeps only the rights namespace and a list of authorship properties.
 */
#include "layer-photo/photo/xmp/xmp_property_kept.h"

#include <algorithm>
#include <array>

#include "layer-photo/photo/xmp/xmp_namespaces.h"

namespace quib {
namespace {

using namespace xmp_ns;

// A property named by its namespace and local name.
struct PropertyName {
  std::string_view namespace_name;
  std::string_view local_name;

  // Compares both views by content, so table entries match names read from any packet.
  bool operator==(const PropertyName&) const = default;
};

// Namespaces that lose every property on import.
constexpr std::array<std::string_view, 10> kDroppedNamespaces{
    kXmpMediaManagement, kXmpNote,     kCameraRaw,   kAdobeGainMap, kAppleGainMap,
    kGoogleContainer,    kGoogleContainerItem, kGoogleCamera, kGoogleDepth,  kGoogleImage};

constexpr std::array<PropertyName, 15> kDroppedProperties{{
    {kXmpBasic, "Thumbnails"},
    {kExif, "PixelXDimension"},
    {kExif, "PixelYDimension"},
    {kExif, "NativeDigest"},
    {kTiff, "ImageWidth"},
    {kTiff, "ImageLength"},
    {kTiff, "Orientation"},
    {kTiff, "XResolution"},
    {kTiff, "YResolution"},
    {kTiff, "ResolutionUnit"},
    {kTiff, "NativeDigest"},
    {kPhotoshop, "History"},
    {kPhotoshop, "ColorMode"},
    {kPhotoshop, "ICCProfile"},
    {kPhotoshop, "DocumentAncestors"},
}};

constexpr std::array<PropertyName, 7> kLocationProperties{{
    {kPhotoshop, "City"},
    {kPhotoshop, "State"},
    {kPhotoshop, "Country"},
    {kIptcCore, "Location"},
    {kIptcCore, "CountryCode"},
    {kIptcExtension, "LocationShown"},
    {kIptcExtension, "LocationCreated"},
}};

constexpr std::array<PropertyName, 10> kRightsProperties{{
    {kTiff, "Copyright"},
    {kTiff, "Artist"},
    {kDublinCore, "creator"},
    {kDublinCore, "rights"},
    {kPlus, "Licensor"},
    {kPlus, "ImageCreator"},
    {kPlus, "CopyrightOwner"},
    {kPhotoshop, "AuthorsPosition"},
    {kPhotoshop, "Credit"},
    {kIptcCore, "CreatorContactInfo"},
}};

template <std::size_t N>
bool listed(const std::array<PropertyName, N>& table, std::string_view namespace_name,
            std::string_view local_name) {
  return std::ranges::find(table, PropertyName{namespace_name, local_name}) != table.end();
}

bool is_location(std::string_view namespace_name, std::string_view local_name) {
  // Any exif local name starting with "GPS" is location, such as GPSLatitude, and "GPS" itself as
  // well.
  if (namespace_name == kExif && local_name.size() >= 3 && local_name.starts_with("GPS"))
    return true;
  return listed(kLocationProperties, namespace_name, local_name);
}

bool kept_on_import(std::string_view namespace_name, std::string_view local_name,
                    bool strip_location) {
  // The namespace test comes first, so a dropped namespace wins over every other rule.
  if (std::ranges::find(kDroppedNamespaces, namespace_name) != kDroppedNamespaces.end())
    return false;
  if (listed(kDroppedProperties, namespace_name, local_name)) return false;
  // Without stripping, location properties are kept like any other property.
  return !(strip_location && is_location(namespace_name, local_name));
}

}  // namespace

bool xmp_property_kept(std::string_view namespace_name, std::string_view local_name,
                       bool strip_location, XmpFilterMode mode) {
  switch (mode) {
    case XmpFilterMode::Import:
      return kept_on_import(namespace_name, local_name, strip_location);
    case XmpFilterMode::Rights:
      // strip_location plays no part here. For example, photoshop:City is dropped in Rights mode
      // because it is not listed, and photoshop:Credit is kept.
      return namespace_name == kXmpRights || listed(kRightsProperties, namespace_name, local_name);
    // Values outside the two enumerators reach here and keep nothing.
    default:
      return false;
  }
}

}  // namespace quib
