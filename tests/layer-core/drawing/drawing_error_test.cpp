/*
 * Checks the display and debug texts of the DrawingError alternatives listed here, including
 * nested BrushSettingsError values. It also checks the helpers that turn a failing plain Status
 * into a typed DrawingError. The display text is the readable message. The debug text names the
 * alternative and its payload in constructor form, with strings quoted, numbers printed in full
 * and targets shown as Kind(number).
 */
#include "layer-core/drawing/drawing_error.h"

#include <gtest/gtest.h>

#include "layer-core/memory/memory_budget_error.h"

namespace quib::drawing_error_test {
namespace {

using E = DrawingError;
using B = BrushSettingsError;

TEST(DrawingErrors, DisplayAndDebugTexts) {
  struct Case {
    DrawingError error;
    const char* display;
    const char* debug;
  };
  // The payload extremes are included on purpose. An empty message gives empty display text but
  // still quotes "" in debug form, and the largest 32-bit handle prints in full.
  for (const Case& c : std::vector<Case>{
           {{E::MemoryBudgetExceeded{}}, "The drawing exceeds the memory limit", "MemoryBudgetExceeded"},
           {{E::InvalidRuler{"Too many rulers"}}, "Too many rulers", "InvalidRuler(\"Too many rulers\")"},
           {{E::InvalidLayerOperation{"Invalid mask value"}}, "Invalid mask value",
            "InvalidLayerOperation(\"Invalid mask value\")"},
           {{E::InvalidArtwork{""}}, "", "InvalidArtwork(\"\")"},
           {{E::MissingOccurrence{7}}, "occurrence 7 does not exist", "MissingOccurrence(7)"},
           {{E::MissingTarget{{PaintTarget::Kind::Paint, 3}}}, "source target Paint(3) does not exist",
            "MissingTarget(Paint(3))"},
           {{E::MissingTarget{{PaintTarget::Kind::Coverage, 0}}}, "source target Coverage(0) does not exist",
            "MissingTarget(Coverage(0))"},
           {{E::MissingTarget{{PaintTarget::Kind::Selection, 4294967295u}}},
            "source target Selection(4294967295) does not exist", "MissingTarget(Selection(4294967295))"},
           {{E::ProtectedOccurrence{12}}, "occurrence 12 is protected", "ProtectedOccurrence(12)"},
           {{E::NotDrawable{0}}, "occurrence 0 cannot receive strokes", "NotDrawable(0)"},
           {{E::EmptyStroke{}}, "a stroke needs at least one point", "EmptyStroke"},
           {{E::NonFiniteStroke{}}, "stroke contains non-finite input", "NonFiniteStroke"},
           {{E::InvalidBrush{{B::InvalidBase{}}}}, "invalid stroke brush: invalid brush base settings",
            "InvalidBrush(InvalidBase)"},
           {{E::InvalidBrush{{B::InvalidAdvanced{}}}}, "invalid stroke brush: invalid advanced brush settings",
            "InvalidBrush(InvalidAdvanced)"},
           {{E::InvalidBrush{{B::TooManyMappings{}}}},
            "invalid stroke brush: brush exceeds the limit of 32 dynamics mappings", "InvalidBrush(TooManyMappings)"},
           {{E::InvalidBrush{{B::InvalidMapping{3}}}}, "invalid stroke brush: brush dynamics mapping 3 is invalid",
            "InvalidBrush(InvalidMapping(3))"},
       }) {
    EXPECT_EQ(drawing_error_text(c.error), c.display);
    EXPECT_EQ(drawing_error_debug_text(c.error), c.debug);
  }
  // The brush text alone lacks the "invalid stroke brush: " prefix that InvalidBrush adds, and it
  // prints the largest 64-bit index in full.
  EXPECT_EQ(brush_settings_error_text({B::InvalidMapping{18446744073709551615u}}),
            "brush dynamics mapping 18446744073709551615 is invalid");
  // message_to_string returns the message unchanged.
  EXPECT_EQ(message_to_string("Invalid transform"), "Invalid transform");
}

TEST(DrawingErrors, BudgetLimitAndDrawingLimitReadTheSame) {
  // The drawing-level memory error must read exactly like the budget's LimitExceeded text with
  // empty detail, so both layers show one message.
  EXPECT_EQ(drawing_error_text({E::MemoryBudgetExceeded{}}),
            memory_error_text({MemoryBudgetError::Kind::LimitExceeded, ""}));
}

TEST(DrawingErrors, CheckTextsCarriedByVariant) {
  // as_layer_operation wraps a failure as InvalidLayerOperation, and as_ruler_error wraps it as
  // InvalidRuler. Both keep the failure's message as the display text.
  DrawingStatus operation = as_layer_operation(fail("Invalid paint operation"));
  ASSERT_FALSE(operation);
  EXPECT_TRUE(std::holds_alternative<E::InvalidLayerOperation>(operation.error().variant));
  EXPECT_EQ(drawing_error_text(operation.error()), "Invalid paint operation");
  DrawingStatus ruler = as_ruler_error(fail("Too many rulers"));
  ASSERT_FALSE(ruler);
  EXPECT_TRUE(std::holds_alternative<E::InvalidRuler>(ruler.error().variant));
  // A successful Status passes through as success.
  EXPECT_TRUE(as_layer_operation(Status{}));
}

}  // namespace
}  // namespace quib::drawing_error_test
