/*
 * Builds a new drawing's editing state, making one occurrence active, painted and the only
 * selected one, and its source a Paint target.
 */
#include "layer-core/drawing/editing_state.h"

namespace quib {

EditingState new_drawing_editing_state(AuthoredHandle paint_occurrence, AuthoredHandle paint_source) {
  EditingState editing;
  editing.active_occurrence = paint_occurrence;
  editing.paint_occurrence = paint_occurrence;
  editing.paint_target = PaintTarget{PaintTarget::Kind::Paint, paint_source};
  editing.selected_occurrences.insert(paint_occurrence);
  return editing;
}

}  // namespace quib
