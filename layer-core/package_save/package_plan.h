#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "layer-core/drawing_publication/capture.h"
#include "layer-core/package_layout/pack_segment.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

struct PreviewSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

inline constexpr std::uint8_t kPreviewIncluded = 0;
inline constexpr std::uint8_t kPreviewNotSupplied = 1;
inline constexpr std::uint8_t kPreviewForOtherCapture = 2;

// Everything the ZIP writer needs to stream a document package.
struct PackagePlan {
  // The tile pack's entries in pack order; no pack member when empty.
  std::vector<PackSegment> segments;
  std::uint64_t pack_length = 0;
  std::uint32_t pack_crc32 = 0;
  // The manifest text, at most 64 MiB.
  SharedBytes manifest;
  CaptureKey capture_key{};
  // Present only when the preview status is "included" and the preview carried PNG bytes.
  SharedBytes preview_png;
  SharedBytes preview_companion;
  PreviewSize preview_size;
  std::uint8_t preview_status = kPreviewNotSupplied;
};

}  // namespace quib
