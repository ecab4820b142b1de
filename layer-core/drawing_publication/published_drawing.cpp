/*
 * Wraps a drawing as published. Unless the document memory has measuring turned off or already
 * holds a published snapshot, it also measures the drawing and publishes that inventory.
 */
#include "layer-core/drawing_publication/published_drawing.h"

#include "layer-core/drawing_publication/memory_measurement.h"

namespace quib {

PublishedDrawing publish_drawing(Drawing drawing) {
  PublishedDrawing published{std::move(drawing)};
  DocumentMemoryHandle& memory = published.drawing.memory;
  if (!memory.memory->measuring_off() && !memory.memory->published())
    publish_snapshot(memory, memory_inventory_of(measure_drawing_memory(published.drawing)));
  return published;
}

}  // namespace quib
