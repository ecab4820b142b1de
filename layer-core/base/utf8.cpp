/*
 * Validates UTF-8 one sequence at a time. The lead byte sets the sequence length and the allowed
 * range of the second byte, and every later byte must be a continuation byte. is_valid_utf8 steps
 * through the buffer and fails at the first bad sequence.
 */
#include "layer-core/base/utf8.h"

namespace quib {
namespace {

// Sequence length by lead byte, and the allowed range of the second byte that excludes
// overlong forms, surrogates and values past U+10FFFF.
struct Utf8Lead {
  std::size_t length;
  std::uint8_t second_min;
  std::uint8_t second_max;
};

Utf8Lead utf8_lead(std::uint8_t lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  // Continuation bytes 0x80–0xBF, 0xC0, 0xC1 and leads from 0xF5 up all get length 0, which marks
  // them invalid.
  return {0, 0, 0};
}

}  // namespace

std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  Utf8Lead lead = utf8_lead(bytes[0]);
  // An ASCII byte needs no more checks, and a length of 0 reports the bad lead as it is.
  if (lead.length <= 1) return lead.length;
  if (bytes.size() < lead.length) return 0;
  // E0 80 80, an overlong form, fails here because 0x80 is below E0's minimum of 0xA0.
  if (bytes[1] < lead.second_min || bytes[1] > lead.second_max) return 0;
  for (std::size_t i = 2; i < lead.length; ++i)
    if ((bytes[i] & 0xC0) != 0x80) return 0;
  return lead.length;
}

bool is_valid_utf8(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) return false;
    bytes = bytes.subspan(length);
  }
  // An empty buffer counts as valid.
  return true;
}

}  // namespace quib
