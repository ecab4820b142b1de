/*
 * Namespace names that resolved names are compared against by exact string equality. kRdf
 * identifies rdf:RDF, rdf:Description and structural attributes, and kXml and kXmlns are what the
 * fixed prefixes xml and xmlns resolve to. The others name the property namespaces that
 * xmp_property_kept lists.
 */
#pragma once

#include <string_view>

// The namespace names the XMP filter knows, by their standard values.
namespace quib::xmp_ns {

inline constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlns = "http://www.w3.org/2000/xmlns/";

inline constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
// This text begins with kXmpBasic's, but since matching is exact the two stay distinct: on import
// every mm property is dropped, while the basic namespace loses only Thumbnails.
inline constexpr std::string_view kXmpMediaManagement = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view kXmpNote = "http://ns.adobe.com/xmp/note/";
inline constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view kCameraRaw = "http://ns.adobe.com/camera-raw-settings/1.0/";

inline constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
inline constexpr std::string_view kIptcExtension = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
inline constexpr std::string_view kPlus = "http://ns.useplus.org/ldf/xmp/1.0/";

inline constexpr std::string_view kAdobeGainMap = "http://ns.adobe.com/hdr-gain-map/1.0/";
inline constexpr std::string_view kAppleGainMap = "http://ns.apple.com/HDRGainMap/1.0/";
inline constexpr std::string_view kGoogleContainer = "http://ns.google.com/photos/1.0/container/";
// The container namespace is a prefix of this one, yet each is matched on its own and both are
// listed among the dropped namespaces.
inline constexpr std::string_view kGoogleContainerItem =
    "http://ns.google.com/photos/1.0/container/item/";
inline constexpr std::string_view kGoogleCamera = "http://ns.google.com/photos/1.0/camera/";
inline constexpr std::string_view kGoogleDepth = "http://ns.google.com/photos/1.0/depthmap/";
inline constexpr std::string_view kGoogleImage = "http://ns.google.com/photos/1.0/image/";

}  // namespace quib::xmp_ns
