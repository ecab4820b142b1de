#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace quib {

// The return code of a decoder call that has nothing to give or take yet.
inline constexpr int kAv1TryAgain = -11;

// The colour fields of the sequence header a picture was coded under.
struct Av1ColorHeader {
  std::uint16_t colour_primaries = 2;
  std::uint16_t transfer_characteristics = 2;
  std::uint16_t matrix_coefficients = 2;
  bool full_range = false;
};

// A decoded picture as the decoder lends it: plane pointers, strides in bytes (possibly
// negative), the size, the chroma layout (0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4) and the
// bits per component. Samples above 8 bits are 16-bit little-endian words.
struct Av1Picture {
  std::array<const std::uint8_t*, 3> planes{};
  std::array<std::ptrdiff_t, 2> strides{};
  int width = 0;
  int height = 0;
  int layout = 0;
  int bits_per_component = 0;
  std::optional<Av1ColorHeader> color_header;
};

// One open decoder with one input buffer. It holds at most one returned picture: a picture
// fetched with result 0 releases the one held before. Destroying the session releases the
// held picture and what remains of the input, then closes the decoder.
class Av1Session {
 public:
  virtual ~Av1Session() = default;
  // The input buffer of `size` bytes for the caller to fill; empty when it cannot be had.
  virtual std::span<std::uint8_t> create_data(std::size_t size) = 0;
  virtual std::size_t remaining_input() const = 0;
  // 0, kAv1TryAgain or another failure code.
  virtual int send_data() = 0;
  // 0 (the picture is now held), kAv1TryAgain or another failure code.
  virtual int get_picture() = 0;
  // The held picture; only after get_picture returned 0.
  virtual Av1Picture picture() const = 0;
};

// What this reader needs of an AV1 decoder library.
class Av1Decoder {
 public:
  virtual ~Av1Decoder() = default;
  // Reads one whole sequence header OBU; on 0, the maximum frame size is filled in.
  virtual int parse_sequence_header(std::span<const std::uint8_t> obu, std::uint32_t& max_width,
                                    std::uint32_t& max_height) const = 0;
  // Opens a single-threaded decoder refusing frames above `frame_size_limit` pixels; on 0,
  // `session` holds it.
  virtual int open(std::uint32_t frame_size_limit, std::unique_ptr<Av1Session>& session) const = 0;
};

}  // namespace quib
