/*
 * Parses one motion vector difference in syntax order: both greater-than-0 flags, then the
 * greater-than-1 flag of each nonzero component, then each component's remainder and sign. Only
 * components above 1 call read_abs_mvd_minus2.
 */
#include "hevc_decoder/inter/mvd_coding.h"

namespace quib::hevc {

std::int32_t read_abs_mvd_minus2(CabacDecoder& cabac) {
  constexpr unsigned kLongestSuffix = 31;
  std::uint32_t value = 2;
  unsigned k = 1;
  // k starts at 1 for first-order Exp-Golomb, and each one-bin adds 2^k. E.g. prefix 1, 0 gives
  // value 2 + 2 = 4 and k 2, and the two suffix bits then give 4 to 7. An immediate zero gives 2
  // or 3.
  while (k < kLongestSuffix && cabac.decode_bypass()) {
    value += std::uint32_t(1) << k;
    ++k;
  }
  value += cabac.decode_bypass_bits(k);
  if (cabac.decode_bypass()) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

MotionVector decode_mvd_coding(CabacDecoder& cabac, ContextSet& contexts) {
  bool greater0[2];
  bool greater1[2] = {false, false};
  for (bool& flag : greater0) flag = cabac.decode_decision(contexts[ctx::kAbsMvdGreater0Flag]) != 0;
  for (unsigned c = 0; c < 2; ++c) {
    if (greater0[c]) greater1[c] = cabac.decode_decision(contexts[ctx::kAbsMvdGreater1Flag]) != 0;
  }
  MotionVector mvd{};
  for (unsigned c = 0; c < 2; ++c) {
    std::int32_t value = 0;
    if (greater0[c] && greater1[c]) {
      value = read_abs_mvd_minus2(cabac);
    } else if (greater0[c]) {
      value = cabac.decode_bypass() ? -1 : 1;
    }
    mvd[c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
  }
  return mvd;
}

}  // namespace quib::hevc
