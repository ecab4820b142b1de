#pragma once

#include <cstdint>
#include <expected>

#include "layer-core/document/drawing_error.h"
#include "layer-core/document/output.h"
#include "layer-core/document/published_drawing.h"

namespace quib {

// The save request made from a published drawing.
class Capture {};

std::expected<Capture, DrawingError> capture_output(const PublishedDrawing& drawing,
                                                    std::uint64_t capture_value,
                                                    CaptureContext context);

}  // namespace quib
