#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "layer-core/document/drawing.h"

namespace quib {

// (effect handle, phase) pairs and one value handed to a capture; all finite.
struct CaptureContext {
  std::shared_ptr<const std::vector<std::pair<std::uint32_t, float>>> phases;
  float value = 0.0f;
};

// The save request made from a published drawing.
class Capture {};

struct DrawingError {
  std::string text;
};

std::expected<Capture, DrawingError> capture_output(const PublishedDrawing& drawing,
                                                    std::uint64_t capture_value,
                                                    CaptureContext context);

std::string drawing_error_text(const DrawingError& error);

}  // namespace quib
