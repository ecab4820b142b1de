#pragma once

#include <cstdint>
#include <string_view>

#include "layer-photo/photo/xmp/xmp_namespaces.h"

// The leading bytes and markers by which the application segments of a JPEG are told apart.
namespace quib::jpeg_signature {

using namespace std::string_view_literals;

inline constexpr std::uint8_t kApp0 = 0xE0;
inline constexpr std::uint8_t kApp1 = 0xE1;
inline constexpr std::uint8_t kApp2 = 0xE2;
inline constexpr std::uint8_t kApp13 = 0xED;
inline constexpr std::uint8_t kApp14 = 0xEE;

inline constexpr std::string_view kJfif = "JFIF\0"sv;
inline constexpr std::string_view kExif = "Exif\0\0"sv;
// The XMP namespace URI and a zero byte; the packet follows.
inline constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/\0"sv;
inline constexpr std::string_view kIccProfile = "ICC_PROFILE\0"sv;
inline constexpr std::string_view kMpf = "MPF\0"sv;
inline constexpr std::string_view kPhotoshop = "Photoshop 3.0\0"sv;
inline constexpr std::string_view kAdobe = "Adobe"sv;

// The gain-map XMP namespaces: the hdrgm properties' own, and the Ultra HDR container's.
inline constexpr std::string_view kGainMapNamespace = xmp_ns::kAdobeGainMap;
inline constexpr std::string_view kContainerGainMapNamespace = "http://ns.google.com/photos/1.0/gainmap/"sv;
// The ISO 21496-1 gain-map metadata identifier; its zero byte follows in a gain-map image.
inline constexpr std::string_view kIso21496 = "urn:iso:std:iso:ts:21496:-1"sv;
inline constexpr std::string_view kIso21496WithZero = "urn:iso:std:iso:ts:21496:-1\0"sv;

static_assert(kXmp.size() == 29 && kGainMapNamespace.size() == 37 && kContainerGainMapNamespace.size() == 40 &&
              kIso21496.size() == 27 && kIso21496WithZero.size() == 28);

}  // namespace quib::jpeg_signature
