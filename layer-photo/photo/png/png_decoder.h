#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "layer-photo/icc/format_profiles.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

// A pHYs chunk: pixels per unit on each axis; unit 1 is the metre, 0 unspecified.
struct PngPhysicalSize {
  std::uint32_t x_per_unit = 0;
  std::uint32_t y_per_unit = 0;
  std::uint8_t unit = 0;
};

inline constexpr std::uint8_t kPngUnitMetre = 1;

// PNG colour types of the header and of the decoder's output.
inline constexpr std::uint8_t kPngGray = 0;
inline constexpr std::uint8_t kPngRgb = 2;
inline constexpr std::uint8_t kPngIndexed = 3;
inline constexpr std::uint8_t kPngGrayAlpha = 4;
inline constexpr std::uint8_t kPngRgba = 6;

// What the decoder knows after reading every chunk before the first image data. The
// ancillary chunks reach it raw and are decided on here, not by the PNG library: the first
// of each kind counts, and a chunk of the wrong length is left out.
struct PngHeaderInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t color_type = 0;
  std::uint8_t bit_depth = 0;
  bool interlaced = false;
  // An acTL chunk: the file is an animation.
  bool animation_control = false;
  // The inflated profile of the iCCP chunk; absent when there is none or it cannot be read.
  std::optional<std::vector<std::uint8_t>> icc_profile;
  std::optional<PngCicp> cicp;
  bool srgb = false;
  // gAMA: gamma times 100000.
  std::optional<std::uint32_t> gamma;
  // cHRM: white x, y, red x, y, green x, y, blue x, y, each times 100000.
  std::optional<std::array<std::uint32_t, 8>> chromaticities;
  std::optional<std::vector<std::uint8_t>> exif;
  // The data of every iTXt chunk, in file order.
  std::vector<std::vector<std::uint8_t>> international_texts;
  std::optional<PngPhysicalSize> physical_size;
};

// Colour type and bit depth of the rows the decoder delivers.
struct PngOutputFormat {
  std::uint8_t color_type = 0;
  std::uint8_t bit_depth = 0;
};

// The PNG library behind a budget: every byte it allocates is counted against the memory
// limit, its own size and chunk limits are lifted, its messages are silenced and its errors
// come back as texts. It expands palettes, low bit depths and transparency chunks; 16-bit
// samples stay big-endian. Owns the input and closes it when released.
class PngDecoder {
 public:
  // Reads the signature and every chunk before the first image data, nothing more.
  static Result<PngDecoder> open(BufferedReader input, std::uint64_t memory_limit);

  PngDecoder(PngDecoder&&) noexcept;
  PngDecoder& operator=(PngDecoder&&) noexcept;
  ~PngDecoder();

  const PngHeaderInfo& header() const;
  // Sets the transformations and asks for the format of the output rows, which makes the
  // library allocate its row buffers for the picture's width: only after the size checks.
  Result<PngOutputFormat> start_output();
  // The format start_output gave; the three below need it started.
  PngOutputFormat output_format() const;
  // Bytes of one output row.
  std::size_t row_bytes() const;
  // Bytes of the whole de-interlaced output frame; none when they do not fit the address space.
  std::optional<std::uint64_t> frame_bytes() const;

  // The next row, top to bottom, of a non-interlaced image; `row` holds row_bytes().
  Status read_row(std::span<std::uint8_t> row);
  // The whole frame of an interlaced image, rows of row_bytes() back to back.
  Status read_frame(std::span<std::uint8_t> frame);
  // Reads the remaining chunks through IEND.
  Status finish();

  // The library's state behind the callbacks; defined with the decoder.
  struct State;

 private:
  explicit PngDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quib
