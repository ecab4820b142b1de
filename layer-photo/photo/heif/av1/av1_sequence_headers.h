#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "layer-photo/photo/heif/av1/av1_decoder.h"
#include "layer-core/base/result.h"

namespace quib {

// The most distinct sequence headers, and the most bytes of them, one decode may have parsed.
// An image's payload and configOBUs hold one, the same for every tile of a grid, so a decode
// meets a handful (its image, its alpha image); each parse opens a decoder, which costs about
// as much as a small still's decode however short the header.
inline constexpr std::uint64_t kMaxAv1SequenceHeaders = 64;
inline constexpr std::uint64_t kMaxAv1SequenceHeaderBytes = 1'048'576;

// What the decoder made of one sequence header OBU: its result, and on 0 the largest frame.
struct Av1SequenceHeaderParse {
  int result = 0;
  std::uint32_t max_width = 0;
  std::uint32_t max_height = 0;
};

// The sequence headers of one decode, each parsed once: the same bytes give the same answer.
// A header is known by its bytes, kept in order (no hash of a file's bytes decides a lookup),
// and parsed with the decoder of its first parse.
class Av1SequenceHeaders {
 public:
  // What `decoder` makes of the sequence header OBU `obu`, or "Too many AV1 OBUs" when a new
  // header would pass kMaxAv1SequenceHeaders or kMaxAv1SequenceHeaderBytes.
  Result<Av1SequenceHeaderParse> parse(std::span<const std::uint8_t> obu, const Av1Decoder& decoder);

 private:
  struct ByteOrder {
    using is_transparent = void;
    bool operator()(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const;
  };

  std::map<std::vector<std::uint8_t>, Av1SequenceHeaderParse, ByteOrder> parses_;
  std::uint64_t parsed_bytes_ = 0;
};

}  // namespace quib
