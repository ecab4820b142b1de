/*
 * Caches the decoder's answer for each distinct sequence header OBU, keyed by a copy of its bytes
 * in lexicographic order. Failed parses are cached too, and new entries stop once the count or
 * byte caps would be passed.
 */
#include "layer-photo/photo/heif/av1/av1_sequence_headers.h"

#include <algorithm>

#include "layer-photo/photo/heif/av1/av1_obus.h"

namespace quib {

bool Av1SequenceHeaders::ByteOrder::operator()(std::span<const std::uint8_t> a,
                                               std::span<const std::uint8_t> b) const {
  // Because ByteOrder is transparent, find can look up a span directly without building a vector.
  return std::ranges::lexicographical_compare(a, b);
}

Result<Av1SequenceHeaderParse> Av1SequenceHeaders::parse(std::span<const std::uint8_t> obu,
                                                         const Av1Decoder& decoder) {
  if (const auto found = parses_.find(obu); found != parses_.end()) return found->second;
  // The byte check subtracts from the cap rather than adding to parsed_bytes_, so it cannot
  // overflow; parsed_bytes_ never exceeds the cap.
  if (parses_.size() >= kMaxAv1SequenceHeaders || obu.size() > kMaxAv1SequenceHeaderBytes - parsed_bytes_) {
    return fail(kTooManyAv1Obus);
  }
  Av1SequenceHeaderParse parse;
  parse.result = decoder.parse_sequence_header(obu, parse.max_width, parse.max_height);
  parses_.emplace(std::vector<std::uint8_t>(obu.begin(), obu.end()), parse);
  parsed_bytes_ += obu.size();
  return parse;
}

}  // namespace quib
