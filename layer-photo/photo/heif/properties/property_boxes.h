#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/box/four_cc.h"
#include "layer-photo/photo/heif/container/stored_property.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidAvifAv1Configuration[] = "Invalid AVIF AV1 configuration";
inline constexpr char kInvalidHeifHevcConfiguration[] = "Invalid HEIF HEVC configuration";
inline constexpr char kDuplicateAvifNclx[] = "Duplicate AVIF NCLX";
inline constexpr char kInvalidAvifNclxRange[] = "Invalid AVIF NCLX range";
inline constexpr char kInvalidAvifIccProfileSize[] = "Invalid AVIF ICC profile size";
inline constexpr char kUnsupportedEssentialAvifColorProperty[] =
    "Unsupported essential AVIF color property";
inline constexpr char kInvalidAvifSpatialExtent[] = "Invalid AVIF spatial extent";
inline constexpr char kInvalidAvifPixelInformation[] = "Invalid AVIF pixel information";
inline constexpr char kUnsupportedAvifChannelCount[] = "Unsupported AVIF channel count";
inline constexpr char kUnsupportedAvifSamplePrecision[] = "Unsupported AVIF sample precision";
inline constexpr char kMixedAvifChannelPrecision[] = "Mixed AVIF channel precision";
inline constexpr char kAvifPixelAspectRatio[] = "AVIF pixel aspect ratio requires resampling";
inline constexpr char kInvalidAvifCleanApertureProperty[] = "Invalid AVIF clean aperture property";
inline constexpr char kInvalidAvifRotationProperty[] = "Invalid AVIF rotation property";
inline constexpr char kInvalidAvifRotation[] = "Invalid AVIF rotation";
inline constexpr char kInvalidAvifMirrorProperty[] = "Invalid AVIF mirror property";
inline constexpr char kInvalidAvifMirror[] = "Invalid AVIF mirror";
inline constexpr char kInvalidAvifAuxiliaryProperty[] = "Invalid AVIF auxiliary property";
inline constexpr char kInvalidAvifAuxiliaryType[] = "Invalid AVIF auxiliary type";
inline constexpr char kUnsupportedEssentialAvifProperty[] = "Unsupported essential AVIF property ";

// How a property reaches an image: through an item's association, with its essential flag,
// or as a box of a sample entry, which has no such flag and no transformations.
struct PropertyOrigin {
  bool essential = false;
  bool sample_entry = false;
};

// Reads the property boxes of one image into one record, strictly: each type at most once
// where it must be unique, and the transformations in the order clean aperture, rotation,
// mirror.
class PropertyCollector {
 public:
  Status add(const StoredProperty& property, PropertyOrigin origin);
  const ItemProperties& properties() const { return properties_; }

 private:
  Status read_av1_config(std::span<const std::uint8_t> payload);
  Status read_hevc_config(std::span<const std::uint8_t> payload);
  Status read_colour(std::span<const std::uint8_t> payload, PropertyOrigin origin);
  Status read_nclx(std::span<const std::uint8_t> fields);
  Status read_icc_profile(std::span<const std::uint8_t> profile);
  Status read_spatial_extent(std::span<const std::uint8_t> payload);
  Status read_pixel_info(std::span<const std::uint8_t> payload);
  Status read_clean_aperture(std::span<const std::uint8_t> payload, PropertyOrigin origin);
  Status read_rotation(std::span<const std::uint8_t> payload, PropertyOrigin origin);
  Status read_mirror(std::span<const std::uint8_t> payload, PropertyOrigin origin);
  Status read_auxiliary_type(const StoredProperty& property);

  ItemProperties properties_;
  // 0 before any transformation, then 1 after `clap`, 2 after `irot`, 3 after `imir`.
  std::uint8_t transformation_stage_ = 0;
};

// `pasp`: only square pixels are accepted; nothing is kept.
Status check_pixel_aspect_ratio(std::span<const std::uint8_t> payload);

}  // namespace quib
