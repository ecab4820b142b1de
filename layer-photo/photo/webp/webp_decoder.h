#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

// What the WebP library reports of a container before decoding it.
struct WebpFeatures {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The output carries alpha: RGBA rather than RGB.
  bool has_alpha = false;
  // The extended header's animation flag, also for a single frame.
  bool animated = false;
};

// The WebP library over a container held in memory. It has no error texts of its own: each
// status it reports, and a failure to split an animation into its frames, becomes a fixed
// text. Lossy pictures are converted with the library's default bilinear chroma upsampling.
class WebpDecoder {
 public:
  static Result<WebpDecoder> open(std::vector<std::uint8_t> container);

  const WebpFeatures& features() const { return features_; }
  // The container's bytes, for the metadata payloads.
  std::span<const std::uint8_t> container() const { return container_; }
  // An animation's canvas colour as red, green, blue, alpha.
  void set_background(const std::array<std::uint8_t, 4>& rgba) { background_ = rgba; }

  // The picture into `pixels`, width x height x (4 with alpha, else 3) bytes, rows from the
  // top. For an animation: the first frame on a canvas of the background colour, blended
  // over it when the frame asks for blending, else copied.
  Status read_picture(std::span<std::uint8_t> pixels) const;

 private:
  WebpDecoder(std::vector<std::uint8_t> container, const WebpFeatures& features)
      : container_(std::move(container)), features_(features) {}
  Status read_still(std::span<std::uint8_t> pixels) const;
  Status read_first_frame(std::span<std::uint8_t> pixels) const;

  std::vector<std::uint8_t> container_;
  WebpFeatures features_;
  std::array<std::uint8_t, 4> background_{};
};

}  // namespace quib
