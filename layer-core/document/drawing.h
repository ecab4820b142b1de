#pragma once

namespace quib {

// A sealed, editable document. Its model is not built yet: these shapes stand where the
// document model will put its own.
class Drawing {};

// A drawing after publication.
class PublishedDrawing {};

// Publishes a drawing; cannot fail.
PublishedDrawing publish_drawing(Drawing drawing);

}  // namespace quib
