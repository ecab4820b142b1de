#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/box/four_cc.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kTooManyAvifBoxes[] = "Too many AVIF boxes";
inline constexpr char kInvalidAvifBoxSize[] = "Invalid AVIF box size";

// One walk may return at most this many boxes.
inline constexpr std::uint64_t kMaxBoxesPerWalk = 65536;

// One box of a walk: its type and its payload, the contents after the 8-byte header (16 with
// a 64-bit size). A FullBox payload begins with its version-and-flags word.
struct HeifBox {
  FourCc type{};
  std::span<const std::uint8_t> payload;
};

// The state of one walk over the boxes of one level: the bytes not yet walked and the
// number of boxes returned so far. Nested levels use walks of their own.
class BoxCursor {
 public:
  explicit BoxCursor(std::span<const std::uint8_t> window) : window_(window) {}

  std::span<const std::uint8_t> window() const { return window_; }
  std::uint64_t boxes() const { return boxes_; }

 private:
  friend Result<std::optional<HeifBox>> next_box(BoxCursor& cursor);

  std::span<const std::uint8_t> window_;
  std::uint64_t boxes_ = 0;
};

// The next box, or nothing at the end of the walk. After an error the walk is emptied, so
// a further call reports the end.
Result<std::optional<HeifBox>> next_box(BoxCursor& cursor);

}  // namespace quib
