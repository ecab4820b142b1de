#include "layer-photo/photo/heif/avif_picture.h"

#include <algorithm>
#include <limits>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// The rows one band serves (an even count, so that a band starts on a chroma row of 4:2:0).
constexpr std::uint32_t kServedRows = 64;
// The conversion of a row reads chroma from at most two rows above and one below it; a band
// holds two more rows on each side of those it serves.
constexpr std::uint32_t kBandMargin = 2;

}  // namespace

AvifPicture::AvifPicture(YuvImage image) : image_(std::move(image)) {}

AvifPicture::AvifPicture(YuvImage band, Av1ItemPicture planes) : image_(std::move(band)), planes_(std::move(planes)) {}

Result<AvifPicture> AvifPicture::banded(Av1ItemPicture planes) {
  const YuvImage& shape = planes.shape;
  YuvImage band = TRY(allocate_yuv_image(shape.width, std::min(shape.height, kServedRows + 2 * kBandMargin),
                                         std::numeric_limits<std::uint64_t>::max()));
  band.code_points = shape.code_points;
  band.chroma_layout = shape.chroma_layout;
  band.bit_depth = shape.bit_depth;
  band.chroma_sample_position = shape.chroma_sample_position;
  band.premultiplied = shape.premultiplied;
  return AvifPicture(std::move(band), std::move(planes));
}

const YuvImage& AvifPicture::whole_image() const {
  require_invariant(is_whole(), "whole image asked of a banded AVIF picture");
  return image_;
}

Result<YuvRowsAround> AvifPicture::rows_around(std::uint32_t y, const CancelFlag& cancel) {
  if (is_whole()) return YuvRowsAround{image_, y};
  if (y < served_first_ || y >= served_end_) TRY(fill_band(y, cancel));
  return YuvRowsAround{image_, y - band_first_};
}

// Chroma rows of a band starting on an even row are those of the picture, and a band ends at
// the picture's end or two rows past the last row it serves, so every row it serves converts
// as it would in the whole picture.
Status AvifPicture::fill_band(std::uint32_t y, const CancelFlag& cancel) {
  const std::uint32_t height = planes_->shape.height;
  require_invariant(y < height, "AVIF row outside the picture");
  served_first_ = y & ~1u;
  served_end_ = std::min(height, served_first_ + kServedRows);
  band_first_ = served_first_ - std::min(served_first_, kBandMargin);
  image_.height = std::min(height, served_end_ + kBandMargin) - band_first_;
  return copy_av1_rows(*planes_, band_first_, image_, cancel);
}

}  // namespace quib
