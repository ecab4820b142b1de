#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "layer-core/io/buffered_reader.h"

namespace quib {

// The header items the importer decides on, as the OpenEXR reader parsed them.
enum class ExrStorage : std::uint8_t { Scanline, Tiled, DeepScanline, DeepTiled };
enum class ExrSampleType : std::uint8_t { Uint, Half, Float };

// File codes of the compressions and line orders the importer accepts.
inline constexpr std::uint8_t kExrNoCompression = 0;
inline constexpr std::uint8_t kExrZipCompression = 3;
inline constexpr std::uint8_t kExrIncreasingY = 0;

struct ExrWindow {
  std::int32_t min_x = 0;
  std::int32_t min_y = 0;
  std::int32_t max_x = 0;
  std::int32_t max_y = 0;
  bool operator==(const ExrWindow&) const = default;
};

struct ExrChannel {
  std::string name;
  ExrSampleType type = ExrSampleType::Float;
  std::int32_t x_sampling = 1;
  std::int32_t y_sampling = 1;
};

struct ExrHeader {
  int part_count = 0;
  ExrStorage storage = ExrStorage::Scanline;
  std::uint8_t compression = kExrNoCompression;
  std::uint8_t line_order = kExrIncreasingY;
  ExrWindow data_window;
  ExrWindow display_window;
  // Sorted by name.
  std::vector<ExrChannel> channels;
  // Red x, y, green x, y, blue x, y, white x, y.
  std::optional<std::array<float, 8>> chromaticities;
  std::optional<float> white_luminance;
  bool adopted_neutral = false;
  std::optional<float> x_density;
  float pixel_aspect_ratio = 1.0f;
};

// One decompressed scanline block: its position from the data window's top-left corner,
// its size, and its lines one after the other, each holding the channels in name order,
// each channel as `width` 32-bit floats.
struct ExrBlock {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t lines = 0;
  std::span<const std::uint8_t> bytes;
};

// The OpenEXR core library over the photo in the input reader, in strict mode and
// without repairing damaged offset tables: it reads through offset-based callbacks
// (seeking the input to the photo's start plus the offset), takes its memory from the
// codec budget, and keeps its messages instead of printing them. A failure of the
// library is its last message, or the default text of its result code. Owns the input
// and closes it when released. One reader at a time on a thread.
class ExrReader {
 public:
  // Reads the metadata of the photo that starts at `start` in the input.
  static Result<ExrReader> open(BufferedReader input, std::uint64_t start, std::uint64_t codec_budget);

  ExrReader(ExrReader&&) noexcept;
  ExrReader& operator=(ExrReader&&) noexcept;
  ~ExrReader();

  // The header of the first part and the number of parts.
  Result<ExrHeader> header();

  // Reads the block offsets and takes the blocks in the order of their data in the file.
  Status start_blocks();
  // The position and size of the next block in file order, before its data is read;
  // none after the last block.
  std::optional<ExrBlock> next_block_place() const;
  // Reads and decompresses that block; its bytes stay valid until the next call.
  Result<ExrBlock> read_next_block();

  // The library's state behind the callbacks; defined with the reader.
  struct State;

 private:
  explicit ExrReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quib
