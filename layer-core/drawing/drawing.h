#pragma once

#include <cstdint>
#include <memory>

#include "layer-core/artwork/artwork.h"
#include "layer-core/drawing/admitted_scene.h"
#include "layer-core/drawing/editing_state.h"
#include "layer-core/memory/document_memory.h"

namespace quib {

// A sealed, editable document: its artwork with what sealing derived from it (the admitted
// scene), its editing context, its memory record and the numbers that identify its state.
// The scene, the artwork's tables and the blocks they hold are shared with every copy,
// snapshot and capture made from the drawing.
struct Drawing {
  EditingState editing;
  Artwork artwork;
  std::shared_ptr<const AdmittedScene> scene;
  DocumentMemoryHandle memory;
  // 0 after sealing; the all-ones value is refused by the publication checks.
  std::uint64_t artwork_revision = 0;
  // The document owner number the seal took.
  std::uint64_t owner = 0;
  std::uint64_t generation = 1;
};

}  // namespace quib
