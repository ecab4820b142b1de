#pragma once

#include <cstdint>
#include <optional>

#include "layer-photo/photo/heif/av1/av1_item.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

// The samples the conversion of one row reads: the image holding that row and the rows around
// it, and the row's index there.
struct YuvRowsAround {
  const YuvImage& image;
  std::uint32_t row = 0;
};

// The picture the import converts: a `YuvImage` decoded whole, or an AV1 item left in its
// decoder's planes, whose rows are copied into a small band of a `YuvImage` as the rows are
// asked for. The band spares a picture that nothing else reads the first touch of a whole
// image at 8 bytes a pixel; the samples are the same either way.
class AvifPicture {
 public:
  explicit AvifPicture(YuvImage image);
  static Result<AvifPicture> banded(Av1ItemPicture planes);

  // Every field of the picture's `YuvImage`; the samples only when it was decoded whole.
  const YuvImage& shape() const { return planes_ ? planes_->shape : image_; }
  // The picture decoded whole; only for one that was.
  const YuvImage& whole_image() const;
  bool is_whole() const { return !planes_; }

  // Row y with the rows its conversion reads; a banded picture is read from the top down.
  Result<YuvRowsAround> rows_around(std::uint32_t y, const CancelFlag& cancel);

 private:
  AvifPicture(YuvImage band, Av1ItemPicture planes);
  Status fill_band(std::uint32_t y, const CancelFlag& cancel);

  // The whole picture, or the band.
  YuvImage image_;
  std::optional<Av1ItemPicture> planes_;
  // The band holds the picture's rows from `band_first_` on and serves rows `served_first_`
  // to `served_end_`.
  std::uint32_t band_first_ = 0;
  std::uint32_t served_first_ = 0;
  std::uint32_t served_end_ = 0;
};

}  // namespace quib
