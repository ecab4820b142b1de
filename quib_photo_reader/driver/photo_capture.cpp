/*
 * Turns an imported photo into a capture. It places the photo in a new drawing at the photo's own
 * sample format, publishes that drawing and captures its output.
 */
#include "quib_photo_reader/driver/photo_capture.h"

#include <memory>
#include <vector>

#include "layer-photo/photo_project/photo_placement.h"

namespace quib {

Result<Capture> place_and_capture(PhotoImport imported) {
  // The document's depth follows the decoded sample format: an F16 or F32 source gets an HDR
  // document, and a U8 or U16 source gets an SDR one.
  SampleFormat range = imported.decoded_source.description.sample_format;
  Drawing drawing = TRY(place_photo_in_document(std::move(imported.decoded_source),
                                                std::move(imported.photo_metadata),
                                                SharedText("Photo"), range));
  std::expected<Capture, DrawingError> captured = [&] {
    PublishedDrawing published = publish_drawing(std::move(drawing));
    return capture_output(published, 1,
                          CaptureContext{std::make_shared<const std::vector<EffectPhase>>(), 0.0f});
  }();
  // Drawing errors become text, so the failure fits the Result the driver reports.
  if (!captured) return fail(drawing_error_text(captured.error()));
  return std::move(*captured);
}

}  // namespace quib
