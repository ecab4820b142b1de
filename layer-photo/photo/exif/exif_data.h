#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quib {

// One kept directory entry. The value is exactly count × type size bytes, in little-endian
// element order once reading has finished.
struct ExifEntry {
  std::vector<std::uint8_t> value;
  std::uint32_t count = 0;
  std::uint16_t tag = 0;
  std::uint16_t type = 0;

  bool operator==(const ExifEntry&) const = default;
};

// The kept entries of a photo's Exif, and the XMP packet and IPTC block that TIFF stores as
// IFD0 tags (their bytes exactly as stored).
struct ExifData {
  std::vector<ExifEntry> ifd0;
  std::vector<ExifEntry> exif;
  std::vector<ExifEntry> gps;
  std::optional<std::vector<std::uint8_t>> xmp;
  std::optional<std::vector<std::uint8_t>> iptc;

  bool operator==(const ExifData&) const = default;
};

namespace exif_tag {
inline constexpr std::uint16_t kXmlPacket = 700;
inline constexpr std::uint16_t kIptcNaa = 33723;
inline constexpr std::uint16_t kExifPointer = 34665;
inline constexpr std::uint16_t kGpsPointer = 34853;
}  // namespace exif_tag

// The size in bytes of one value of a field type 1 to 12 (BYTE to DOUBLE); 0 for any other
// type.
std::uint32_t exif_type_size(std::uint16_t type);
// The unit whose bytes are reversed when converting a value of a field type 1 to 12 between
// byte orders (rationals swap their two 32-bit halves separately).
std::uint32_t exif_swap_unit(std::uint16_t type);

inline constexpr char kInvalidExifDirectory[] = "Invalid Exif directory";

}  // namespace quib
