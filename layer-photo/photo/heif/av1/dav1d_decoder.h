#pragma once

#include "layer-photo/photo/heif/av1/av1_decoder.h"

namespace quib {

// The AV1 decoder of the reader: one thread, a frame delay of 1, the highest spatial layer
// only, strict compliance, no logging.
const Av1Decoder& dav1d_decoder();

}  // namespace quib
