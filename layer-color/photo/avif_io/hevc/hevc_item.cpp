/*
 * Decodes no HEVC item: each call ignores its payload, properties, code points, alpha flag, budget
 * and cancel flag, and fails with kHevcImportNotAvailable.
 */
#include "layer-color/photo/avif_io/hevc/hevc_item.h"

namespace quib {

Result<YuvImage> decode_hevc_item(std::span<const std::uint8_t>, const ItemProperties&,
                                  const std::optional<ColorCodePoints>&, bool, std::uint64_t,
                                  const CancelFlag&) {
  return fail(kHevcImportNotAvailable);
}

}  // namespace quib
