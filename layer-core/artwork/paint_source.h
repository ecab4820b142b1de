#pragma once

#include <cstdint>
#include <optional>

#include "layer-core/artwork/pending_edits.h"
#include "layer-core/authored/extent.h"
#include "layer-core/raster/raster.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

struct BaseOffset {
  std::uint32_t x = 0;
  std::uint32_t y = 0;

  bool operator==(const BaseOffset&) const = default;
};

// An immutable image under a paint source's painted pixels.
struct PaintBase {
  ContentRef image;
  BaseOffset offset;
  // Set: the base is read as working-space pixels.
  bool interpretation = false;
};

// How a paint source stores its "color" tiles: four channels in full colour, two in
// grayscale and two-tone.
enum class ColorMode : std::uint8_t { FullColor = 0, Grayscale = 1, TwoTone = 2 };

// The pixels of a paint layer: its raster (and the state the raster travels with), its
// extent, the edits in progress, an optional base image and the colour mode.
struct PaintSource {
  NewRaster tiles;
  Extent domain;
  PendingEdits pending_edits;
  std::optional<PaintBase> base;
  ColorMode color_mode = ColorMode::FullColor;
};

}  // namespace quib
