/*
 * Builds the context states a slice starts from, using the initValue row chosen by slice type and
 * cabac_init_flag, at the clipped slice QP.
 */
#include "hevc_decoder/cabac/context_set.h"

#include <algorithm>

#include "hevc_decoder/tables/cabac_tables.h"

namespace quib::hevc {
namespace {

unsigned init_type(std::uint8_t slice_type, bool cabac_init_flag) {
  if (slice_type == 2) return 0;
  if (slice_type == 1) return cabac_init_flag ? 2 : 1;
  return cabac_init_flag ? 1 : 2;
}

// preCtxState = Clip3(1, 126, ((m × qp) >> 4) + n) as (pStateIdx << 1) | valMps.
std::uint8_t initial_state(std::uint8_t init_value, int qp) {
  // Example: initValue 154 gives m = 0 and n = 64, so pre = 64, valMps 1, pStateIdx 0 and the
  // state byte 1.
  int m = (init_value >> 4) * 5 - 45;
  int n = ((init_value & 15) << 3) - 16;
  int pre = std::clamp(((m * qp) >> 4) + n, 1, 126);
  bool val_mps = pre > 63;
  int p_state_idx = val_mps ? pre - 64 : 63 - pre;
  return static_cast<std::uint8_t>((p_state_idx << 1) | (val_mps ? 1 : 0));
}

}  // namespace

ContextSet init_contexts(std::int32_t slice_qp_y, std::uint8_t slice_type, bool cabac_init_flag) {
  const auto& values = kInitValues[init_type(slice_type, cabac_init_flag)];
  int qp = std::clamp(slice_qp_y, 0, 51);
  ContextSet contexts;
  for (std::size_t i = 0; i < kContextCount; ++i) contexts[i] = initial_state(values[i], qp);
  return contexts;
}

}  // namespace quib::hevc
