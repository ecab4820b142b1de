#include "layer-photo/photo/bmp/bmp_rle.h"

#include <algorithm>
#include <array>

namespace quib {
namespace {

// Escape codes after a zero count.
constexpr std::uint8_t kEndOfLine = 0;
constexpr std::uint8_t kEndOfBitmap = 1;
constexpr std::uint8_t kDelta = 2;

// The decoded picture, addressed in stored row order; writes outside it are dropped.
class RleCanvas {
 public:
  RleCanvas(const BmpPictureSize& size, const BmpPalette& palette, std::span<std::uint8_t> pixels)
      : size_(size), palette_(palette), pixels_(pixels) {}

  void fill_with_first_entry() {
    const BmpColor& color = palette_.color(0);
    for (std::size_t at = 0; at < pixels_.size(); at += kBmpColorBytes)
      std::copy(color.begin(), color.end(), pixels_.begin() + at);
  }

  // How many of `count` pixels from column x on lie inside row y.
  std::size_t inside(std::uint64_t x, std::uint64_t y, std::size_t count) const {
    if (y >= size_.height || x >= size_.width) return 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, size_.width - x));
  }

  void put(std::uint64_t x, std::uint64_t y, std::uint32_t index) {
    std::uint64_t row = size_.top_down ? y : size_.height - 1 - y;
    const BmpColor& color = palette_.color(index);
    std::copy(color.begin(), color.end(), pixels_.begin() + (row * size_.width + x) * kBmpColorBytes);
  }

 private:
  BmpPictureSize size_;
  const BmpPalette& palette_;
  std::span<std::uint8_t> pixels_;
};

// Pixel i of a byte pair of 4-bit indices: the high nibble first.
std::uint32_t nibble(std::uint8_t byte, std::size_t i) { return i % 2 == 0 ? byte >> 4 : byte & 0x0F; }

class RleDecoder {
 public:
  RleDecoder(BufferedReader& reader, unsigned bit_count, RleCanvas& canvas)
      : reader_(reader), bit_count_(bit_count), canvas_(canvas) {}

  Status run(std::uint32_t height) {
    while (y_ < height) {
      std::array<std::uint8_t, 2> pair;
      TRY(reader_.read_exact(pair));
      if (pair[0] > 0) {
        put_run(pair[0], pair[1]);
        continue;
      }
      switch (pair[1]) {
        case kEndOfLine: next_line(); break;
        case kEndOfBitmap: return {};
        case kDelta: TRY(skip_delta()); break;
        default: TRY(put_absolute(pair[1]));
      }
    }
    return {};
  }

 private:
  void put_run(std::size_t count, std::uint8_t value) {
    std::size_t shown = canvas_.inside(x_, y_, count);
    // A run repeats its byte: at 4 bits its two nibbles alternate.
    for (std::size_t i = 0; i < shown; ++i) canvas_.put(x_ + i, y_, bit_count_ == 8 ? value : nibble(value, i));
    x_ += count;
  }

  // Absolute data: `count` indices, padded to a whole number of 16-bit words.
  Status put_absolute(std::size_t count) {
    std::size_t bytes = bit_count_ == 8 ? count : (count + 1) / 2;
    std::array<std::uint8_t, 256> data;
    std::span<std::uint8_t> stored(data.data(), bytes + bytes % 2);
    TRY(reader_.read_exact(stored));
    std::size_t shown = canvas_.inside(x_, y_, count);
    for (std::size_t i = 0; i < shown; ++i)
      canvas_.put(x_ + i, y_, bit_count_ == 8 ? stored[i] : nibble(stored[i / 2], i));
    x_ += count;
    return {};
  }

  Status skip_delta() {
    std::array<std::uint8_t, 2> delta;
    TRY(reader_.read_exact(delta));
    x_ += delta[0];
    y_ += delta[1];
    return {};
  }

  void next_line() {
    x_ = 0;
    ++y_;
  }

  BufferedReader& reader_;
  unsigned bit_count_;
  RleCanvas& canvas_;
  // Column and stored row of the next pixel; both may run past the picture.
  std::uint64_t x_ = 0;
  std::uint64_t y_ = 0;
};

}  // namespace

Status decode_bmp_rle(BufferedReader& reader, unsigned bit_count, const BmpPalette& palette,
                      const BmpPictureSize& size, std::span<std::uint8_t> pixels) {
  RleCanvas canvas(size, palette, pixels);
  canvas.fill_with_first_entry();
  return RleDecoder(reader, bit_count, canvas).run(size.height);
}

}  // namespace quib
