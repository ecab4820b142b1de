#pragma once

#include "layer-photo/photo/import_limits.h"
#include "layer-photo/photo/png/png_decoder.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

// Decodes a full-range 16-bit PQ RGB or RGBA PNG, whose header the decoder has read, into
// linear half floats in the sRGB primaries (1.0 is 203 cd/m2, alpha straight). Everything
// else that declares an HDR transfer is refused with a text that says what to export
// instead. The decoder, and with it the input, is released on every path.
Result<DecodedSource> decode_hdr_png(PngDecoder decoder, const ImportLimits& limits, const CancelFlag& cancel);

}  // namespace quib
