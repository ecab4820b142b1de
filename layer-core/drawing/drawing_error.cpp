/*
 * Turns drawing and brush-settings errors into text: a user-facing display text, and a debug form
 * naming the variant with its payload. Each is built by visiting the error's variant with one
 * lambda per alternative. It also wraps a failed check's Status into a DrawingStatus that carries
 * the text as InvalidLayerOperation or InvalidRuler, through one shared helper that builds an
 * error only on failure.
 */
#include "layer-core/drawing/drawing_error.h"

#include <string_view>

#include "layer-core/base/overloaded.h"
#include "layer-core/raster_storage/backing_failure_record.h"

namespace quib {
namespace {

// Joins the number and the phrase with single spaces: occurrence 7 and "is protected" give
// "occurrence 7 is protected".
std::string occurrence_text(std::uint32_t occurrence, std::string_view what) {
  return "occurrence " + std::to_string(occurrence) + " " + std::string(what);
}

// Reserves the text's size plus the two quote characters, so building the result needs one
// allocation.
std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.append(1, '"').append(text).append(1, '"');
  return result;
}

// Gives the alternative's bare name, with a mapping's index in parentheses, for example
// InvalidMapping(4).
std::string brush_settings_error_debug_text(const BrushSettingsError& error) {
  return std::visit(Overloaded{
                        [](const BrushSettingsError::InvalidBase&) -> std::string { return "InvalidBase"; },
                        [](const BrushSettingsError::InvalidAdvanced&) -> std::string { return "InvalidAdvanced"; },
                        [](const BrushSettingsError::TooManyMappings&) -> std::string { return "TooManyMappings"; },
                        [](const BrushSettingsError::InvalidMapping& mapping) -> std::string {
                          return "InvalidMapping(" + std::to_string(mapping.index) + ")";
                        },
                    },
                    error.variant);
}

// Success passes through as an empty DrawingStatus. On failure the status's error text is moved
// into make_error, which picks the DrawingError alternative that carries it; make_error runs only
// on failure.
DrawingStatus carried(Status status, auto make_error) {
  if (status) return {};
  return std::unexpected(DrawingError{make_error(std::move(status).error())});
}

}  // namespace

// These fixed texts reach the user as they stand; a mapping error names its index, for example
// "brush dynamics mapping 4 is invalid".
std::string brush_settings_error_text(const BrushSettingsError& error) {
  return std::visit(Overloaded{
                        [](const BrushSettingsError::InvalidBase&) -> std::string { return "invalid brush base settings"; },
                        [](const BrushSettingsError::InvalidAdvanced&) -> std::string {
                          return "invalid advanced brush settings";
                        },
                        [](const BrushSettingsError::TooManyMappings&) -> std::string {
                          return "brush exceeds the limit of 32 dynamics mappings";
                        },
                        [](const BrushSettingsError::InvalidMapping& mapping) -> std::string {
                          return "brush dynamics mapping " + std::to_string(mapping.index) + " is invalid";
                        },
                    },
                    error.variant);
}

// Alternatives that hold a message return the stored text unchanged, and occurrence errors go
// through occurrence_text. A missing target is named by its debug text, for example "source target
// Paint(3) does not exist", and an invalid brush prefixes the brush text.
std::string drawing_error_text(const DrawingError& error) {
  using E = DrawingError;
  return std::visit(
      Overloaded{
          [](const E::MemoryBudgetExceeded&) -> std::string { return kDrawingExceedsMemoryLimit; },
          [](const E::InvalidRuler& ruler) { return ruler.message; },
          [](const E::InvalidLayerOperation& operation) { return operation.message; },
          [](const E::InvalidArtwork& artwork) { return artwork.text; },
          [](const E::MissingOccurrence& missing) { return occurrence_text(missing.occurrence, "does not exist"); },
          [](const E::MissingTarget& missing) {
            return "source target " + paint_target_debug_text(missing.target) + " does not exist";
          },
          [](const E::ProtectedOccurrence& occurrence) { return occurrence_text(occurrence.occurrence, "is protected"); },
          [](const E::NotDrawable& occurrence) {
            return occurrence_text(occurrence.occurrence, "cannot receive strokes");
          },
          [](const E::EmptyStroke&) -> std::string { return "a stroke needs at least one point"; },
          [](const E::NonFiniteStroke&) -> std::string { return "stroke contains non-finite input"; },
          [](const E::InvalidBrush& brush) { return "invalid stroke brush: " + brush_settings_error_text(brush.error); },
      },
      error.variant);
}

// Stored messages appear quoted and numbers bare: InvalidRuler with message abc gives
// InvalidRuler("abc"), and MissingOccurrence 2 gives MissingOccurrence(2).
std::string drawing_error_debug_text(const DrawingError& error) {
  using E = DrawingError;
  return std::visit(
      Overloaded{
          [](const E::MemoryBudgetExceeded&) -> std::string { return "MemoryBudgetExceeded"; },
          [](const E::InvalidRuler& ruler) { return "InvalidRuler(" + quoted(ruler.message) + ")"; },
          [](const E::InvalidLayerOperation& operation) {
            return "InvalidLayerOperation(" + quoted(operation.message) + ")";
          },
          [](const E::InvalidArtwork& artwork) { return "InvalidArtwork(" + quoted(artwork.text) + ")"; },
          [](const E::MissingOccurrence& missing) {
            return "MissingOccurrence(" + std::to_string(missing.occurrence) + ")";
          },
          [](const E::MissingTarget& missing) {
            return "MissingTarget(" + paint_target_debug_text(missing.target) + ")";
          },
          [](const E::ProtectedOccurrence& occurrence) {
            return "ProtectedOccurrence(" + std::to_string(occurrence.occurrence) + ")";
          },
          [](const E::NotDrawable& occurrence) { return "NotDrawable(" + std::to_string(occurrence.occurrence) + ")"; },
          [](const E::EmptyStroke&) -> std::string { return "EmptyStroke"; },
          [](const E::NonFiniteStroke&) -> std::string { return "NonFiniteStroke"; },
          [](const E::InvalidBrush& brush) {
            return "InvalidBrush(" + brush_settings_error_debug_text(brush.error) + ")";
          },
      },
      error.variant);
}

std::string message_to_string(std::string_view message) { return std::string(message); }

DrawingStatus as_layer_operation(Status status) {
  return carried(std::move(status), [](std::string text) { return DrawingError::InvalidLayerOperation{std::move(text)}; });
}

DrawingStatus as_ruler_error(Status status) {
  return carried(std::move(status), [](std::string text) { return DrawingError::InvalidRuler{std::move(text)}; });
}

}  // namespace quib
