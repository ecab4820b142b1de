#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <variant>

#include "layer-core/base/result.h"
#include "layer-core/drawing/paint_target.h"

namespace quib {

// What is wrong with a stroke's brush settings.
struct BrushSettingsError {
  struct InvalidBase {};
  struct InvalidAdvanced {};
  struct TooManyMappings {};
  struct InvalidMapping {
    std::uint64_t index = 0;
  };

  std::variant<InvalidBase, InvalidAdvanced, TooManyMappings, InvalidMapping> variant;
};

// The failure of an operation on a drawing. Every variant has a fixed English display text
// that reaches the user unchanged; checks of the document model report their fixed texts as
// InvalidLayerOperation (InvalidRuler for the ruler check) and owned texts as InvalidArtwork.
struct DrawingError {
  struct MemoryBudgetExceeded {};
  struct InvalidRuler {
    std::string message;
  };
  struct InvalidLayerOperation {
    std::string message;
  };
  struct InvalidArtwork {
    std::string text;
  };
  struct MissingOccurrence {
    std::uint32_t occurrence = 0;
  };
  struct MissingTarget {
    PaintTarget target;
  };
  struct ProtectedOccurrence {
    std::uint32_t occurrence = 0;
  };
  struct NotDrawable {
    std::uint32_t occurrence = 0;
  };
  struct EmptyStroke {};
  struct NonFiniteStroke {};
  struct InvalidBrush {
    BrushSettingsError error;
  };

  std::variant<MemoryBudgetExceeded, InvalidRuler, InvalidLayerOperation, InvalidArtwork, MissingOccurrence,
               MissingTarget, ProtectedOccurrence, NotDrawable, EmptyStroke, NonFiniteStroke, InvalidBrush>
      variant;
};

// Nothing, or the drawing error of the first failing check.
using DrawingStatus = std::expected<void, DrawingError>;

std::string brush_settings_error_text(const BrushSettingsError& error);
std::string drawing_error_text(const DrawingError& error);
// The variant's name with its payload in parentheses, for internal-error messages.
std::string drawing_error_debug_text(const DrawingError& error);

// A fixed message as an owned text.
std::string message_to_string(std::string_view message);

// The text of a failed check carried as InvalidLayerOperation.
DrawingStatus as_layer_operation(Status status);
// The text of a failed ruler check carried as InvalidRuler.
DrawingStatus as_ruler_error(Status status);

}  // namespace quib
