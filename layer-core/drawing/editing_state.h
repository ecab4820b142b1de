#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "layer-core/artwork/artwork.h"
#include "layer-core/drawing/paint_target.h"
#include "layer-core/selection/selection.h"

namespace quib {

// The fields below that sealing leaves empty serve editing operations this program does not
// run; they are carried, copied and charged for memory as they are.

// An edit in progress on the drawing, with the entries it works through.
struct InProgressEdit {
  std::map<AuthoredIdentity, std::uint64_t> entries;
};

// An artwork held by the editing state, with a companion value.
struct HeldArtwork {
  std::shared_ptr<const Artwork> artwork;
  std::uint32_t companion = 0;
};

// A drawing's editing context.
struct EditingState {
  std::optional<InProgressEdit> pending_edit;
  std::optional<AuthoredHandle> active_occurrence;
  std::optional<AuthoredHandle> paint_occurrence;
  std::optional<AuthoredHandle> auxiliary_occurrence;
  std::optional<PaintTarget> paint_target;
  // The current selection; it counts as part of the drawing.
  std::optional<Selection> selection;
  // Copied into captures.
  std::uint64_t edit_marker = 0;
  std::map<AuthoredIdentity, std::uint64_t> first_edit_map;
  std::map<AuthoredIdentity, std::uint64_t> second_edit_map;
  std::set<AuthoredHandle> selected_occurrences;
  std::array<std::uint64_t, 2> counters{};
  std::optional<HeldArtwork> held;
};

// The editing state of a new drawing: its paint occurrence active, painted and selected, and
// its paint source the paint target. (A plain seal leaves every field empty: EditingState{}.)
EditingState new_drawing_editing_state(AuthoredHandle paint_occurrence, AuthoredHandle paint_source);

}  // namespace quib
