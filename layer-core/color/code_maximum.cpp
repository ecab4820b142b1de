/*
 * U8 gives 255, and any other format that passes the float test gives 65535.
 */
#include "layer-core/color/code_maximum.h"

#include "layer-core/base/invariant.h"

namespace quib {

std::uint32_t integer_code_maximum(SampleFormat format) {
  require_invariant(!is_hdr(format), "Float samples have no integer code maximum");
  return format == SampleFormat::U8 ? 255u : 65535u;
}

}  // namespace quib
