// Placement, publication and capture are not built yet: placement answers with a text that
// says so, and the steps after it are never reached.
#include "layer-core/base/invariant.h"
#include "layer-core/document/capture.h"
#include "layer-core/document/photo_placement.h"

namespace quib {

Result<Drawing> place_photo_in_document(DecodedSource, PhotoMetadata, std::shared_ptr<const std::string>,
                                        SampleFormat) {
  return fail("Photo placement is not available yet");
}

PublishedDrawing publish_drawing(Drawing) { invariant_failed("no drawing can be placed yet"); }

std::expected<Capture, DrawingError> capture_output(const PublishedDrawing&, std::uint64_t, CaptureContext) {
  invariant_failed("no drawing can be placed yet");
}

}  // namespace quib
