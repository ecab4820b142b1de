/*
 * Builds an OutputPicture from the decoded planes and the conformance window. When the window
 * covers the whole stored luma plane, the three planes are copied unchanged. Otherwise the window
 * is copied row by row. Luma starts at twice the given offsets; chroma starts at the offsets
 * themselves and has half the width and height.
 */
#include "hevc_decoder/picture/output_picture.h"

namespace quib::hevc {
namespace {

// Copies height rows of width samples from (x0, y0) of a plane laid out with the given stride.
// Example: stride 64, x0 4 and y0 2 make row 0 start at index 132.
template <typename Sample>
std::vector<Sample> crop_plane(const std::vector<Sample>& plane, std::uint64_t stride, std::uint32_t x0,
                               std::uint32_t y0, std::uint32_t width, std::uint32_t height) {
  std::vector<Sample> cropped;
  // Reserved to the exact output size, so the row inserts never reallocate.
  cropped.reserve(std::uint64_t(width) * height);
  for (std::uint32_t row = 0; row < height; ++row) {
    auto first = plane.begin() + static_cast<std::ptrdiff_t>((y0 + row) * stride + x0);
    cropped.insert(cropped.end(), first, first + width);
  }
  return cropped;
}

}  // namespace

template <typename Sample>
OutputPicture build_output_picture(const CodingMaps<Sample>& maps, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t conf_win_left_offset, std::uint32_t conf_win_top_offset,
                                   std::int32_t poc, std::uint8_t bit_depth) {
  OutputPicture picture;
  picture.width = width;
  picture.height = height;
  picture.poc = poc;
  picture.bit_depth = bit_depth;
  // Whole means no left or top offset, rows without padding and no extra rows. Example: 1920×1080
  // with stride 1920 and 1920×1080 samples is copied whole. A plane coded as 1920×1088 takes the
  // crop path.
  bool whole = conf_win_left_offset == 0 && conf_win_top_offset == 0 && width == maps.luma_stride &&
               std::uint64_t(height) * maps.luma_stride == maps.y_plane.size();
  if (whole) {
    picture.y = maps.y_plane;
    picture.cb = maps.cb_plane;
    picture.cr = maps.cr_plane;
    return picture;
  }
  // Offsets count in chroma units, so luma is offset by twice them. Example: left offset 4 gives
  // luma x 8 and chroma x 4; width 1919 gives chroma width 959.
  picture.y = crop_plane(maps.y_plane, maps.luma_stride, 2 * conf_win_left_offset, 2 * conf_win_top_offset, width,
                         height);
  picture.cb = crop_plane(maps.cb_plane, maps.chroma_stride, conf_win_left_offset, conf_win_top_offset, width / 2,
                          height / 2);
  picture.cr = crop_plane(maps.cr_plane, maps.chroma_stride, conf_win_left_offset, conf_win_top_offset, width / 2,
                          height / 2);
  return picture;
}

// Instantiations for 8-bit and 16-bit samples.
template OutputPicture build_output_picture<std::uint8_t>(const CodingMaps<std::uint8_t>&, std::uint32_t,
                                                          std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                                                          std::uint8_t);
template OutputPicture build_output_picture<std::uint16_t>(const CodingMaps<std::uint16_t>&, std::uint32_t,
                                                           std::uint32_t, std::uint32_t, std::uint32_t, std::int32_t,
                                                           std::uint8_t);

}  // namespace quib::hevc
