#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/heif/yuv/color_code_points.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidAvifPropertyIndex[] = "Invalid AVIF property index";

// The `clap` fields in file order: the crop size and the offset of its centre from the
// picture's centre, each as a fraction.
struct CleanAperture {
  std::uint32_t width_n = 0;
  std::uint32_t width_d = 0;
  std::uint32_t height_n = 0;
  std::uint32_t height_d = 0;
  std::int32_t horizontal_offset_n = 0;
  std::uint32_t horizontal_offset_d = 0;
  std::int32_t vertical_offset_n = 0;
  std::uint32_t vertical_offset_d = 0;
};

// `ispe`: the size of the coded picture.
struct SpatialExtent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// `pixi`: the channel count and the precision every channel shares.
struct PixelInfo {
  std::uint8_t channels = 0;
  std::uint8_t bits_per_channel = 0;
};

// The properties of one image. Byte ranges borrow the file bytes; the record is plain data.
struct ItemProperties {
  std::optional<CleanAperture> clean_aperture;
  // Quarter turns anticlockwise, 0 to 3.
  std::uint8_t rotation = 0;
  // 0: top and bottom exchanged; 1: left and right exchanged.
  std::optional<std::uint8_t> mirror;
  std::optional<ColorCodePoints> nclx;
  std::optional<std::span<const std::uint8_t>> icc_profile;
  // The whole `av1C` payload, configuration OBUs included.
  std::optional<std::span<const std::uint8_t>> av1_config;
  // The whole `hvcC` payload.
  std::optional<std::span<const std::uint8_t>> hevc_config;
  // The `auxC` type without its NUL; it may be empty.
  std::optional<std::span<const std::uint8_t>> auxiliary_type;
  std::optional<SpatialExtent> spatial_extent;
  std::optional<PixelInfo> pixel_info;
};

// The properties associated with `item_id` in the meta box, honouring the essential flags.
Result<ItemProperties> item_properties(const HeifContainer& container, std::uint32_t item_id);

// The properties among the child boxes of a visual sample entry that follow its fixed
// fields. Unknown boxes are skipped; transformations are refused.
Result<ItemProperties> parse_sample_entry_properties(std::span<const std::uint8_t> boxes);

}  // namespace quib
