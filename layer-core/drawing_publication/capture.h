#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>

#include "layer-core/artwork/output.h"
#include "layer-core/drawing/drawing_error.h"
#include "layer-core/drawing_publication/published_drawing.h"

namespace quib {

// The identifying fields of a capture: the drawing identity (16 bytes), then the document
// owner number, caller value, artwork revision, edit marker and publication marker, each
// 8 bytes little-endian.
using CaptureKey = std::array<std::uint8_t, 56>;

// The save request made from a published drawing: a shared copy of its artwork whose
// default output carries the capture context, what identifies the drawing state it came
// from, and its registration with the drawing's memory record, released with it.
struct Capture {
  std::shared_ptr<const Artwork> artwork;
  AuthoredIdentity drawing_identity;
  std::uint64_t owner = 0;
  std::uint64_t caller_value = 0;
  std::uint64_t artwork_revision = 0;
  std::uint64_t edit_marker = 0;
  std::uint64_t publication_marker = 0;
  SnapshotHandle registration;
};

inline constexpr char kInvalidCaptureContext[] = "Invalid capture context";

// Captures the default output with the context: phases of effects that are not live are
// dropped (on a private copy of the list), a non-finite value or phase is refused.
std::expected<Capture, DrawingError> capture_output(const PublishedDrawing& drawing, std::uint64_t caller_value,
                                                    CaptureContext context);

// A copy of the artwork sharing every table, the metadata and the preserved content.
Artwork clone_document_snapshot(const Artwork& artwork);

CaptureKey capture_key(const Capture& capture);

}  // namespace quib
