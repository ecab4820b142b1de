/*
 * Splits a byte window into consecutive boxes, one per call of next_box, which counts the boxes of
 * the walk and empties the cursor on any failure so the walk cannot resume mid-box.
 */
#include "layer-photo/photo/heif/box/box_walk.h"

#include "layer-photo/photo/heif/box/box_fields.h"

namespace quib {
namespace {

constexpr std::uint64_t kHeaderLength = 8;
constexpr std::uint64_t kLargeHeaderLength = 16;
// The size field values that do not give the box length themselves.
constexpr std::uint32_t kSizeToEnd = 0;
constexpr std::uint32_t kSizeIsLarge = 1;

Result<HeifBox> split_box(std::span<const std::uint8_t>& window) {
  ByteReader reader = metadata_reader(window);
  const std::uint32_t size = TRY(reader.u32_be());
  const FourCc type = four_cc_at(TRY(reader.take(4)));
  std::uint64_t header_length = kHeaderLength;
  std::uint64_t box_length = size;
  // A size of 0 takes all of the window, so this box is the last one of the walk.
  if (size == kSizeToEnd) {
    box_length = window.size();
  } else if (size == kSizeIsLarge) {
    box_length = TRY(reader.u64_be());
    header_length = kLargeHeaderLength;
  }
  // The length includes the header, so a box shorter than its own header or longer than the bytes
  // left is refused; a size of 5 fails because 5 < 8.
  if (box_length < header_length || box_length > window.size()) return fail(kInvalidAvifBoxSize);
  HeifBox box{type, window.subspan(header_length, box_length - header_length)};
  window = window.subspan(box_length);
  return box;
}

}  // namespace

Result<std::optional<HeifBox>> next_box(BoxCursor& cursor) {
  if (cursor.window_.empty()) return std::nullopt;
  // The count grows before the split, so the 65,537th call fails even when its box would parse.
  Result<HeifBox> box =
      ++cursor.boxes_ > kMaxBoxesPerWalk ? fail(kTooManyAvifBoxes) : split_box(cursor.window_);
  if (!box) {
    cursor.window_ = {};
    return fail(std::move(box).error());
  }
  return *box;
}

}  // namespace quib
