#include "layer-photo/photo/heif/box/four_cc.h"

#include <algorithm>
#include <cstddef>

#include "layer-core/base/utf8.h"

namespace quib {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// How many bytes one U+FFFD stands for at the start of an ill-formed sequence: the longest
// start that some well-formed sequence has, at least one byte.
std::size_t ill_formed_length(std::span<const std::uint8_t> bytes) {
  for (std::size_t k = std::min<std::size_t>(bytes.size(), 3); k > 1; --k) {
    std::array<std::uint8_t, 4> probe{0x80, 0x80, 0x80, 0x80};
    std::copy_n(bytes.begin(), k, probe.begin());
    if (utf8_sequence_length(probe) > k) return k;
  }
  return 1;
}

// Control characters would let a file break its refusal text over several lines.
bool is_control(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string four_cc_text(const FourCc& code) {
  std::string text;
  std::span<const std::uint8_t> rest(code);
  while (!rest.empty()) {
    std::size_t length = utf8_sequence_length(rest);
    if (length == 0 || is_control(rest.front())) {
      text += kReplacementCharacter;
      length = length == 0 ? ill_formed_length(rest) : 1;
    } else {
      text.append(reinterpret_cast<const char*>(rest.data()), length);
    }
    rest = rest.subspan(length);
  }
  return text;
}

}  // namespace quib
