#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "layer-core/authored/extent.h"
#include "layer-core/authored/handle_table.h"
#include "layer-core/color/sample_format.h"
#include "layer-core/color/working_space.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

// A canvas: its size, its layer stack and its colour setup.
struct Composition {
  Extent size;
  AuthoredHandle result = 0;
  WorkingSpace space = WorkingSpace::Srgb;
  // U8 and U16 documents are SDR, F16 and F32 floating (HDR).
  SampleFormat depth = SampleFormat::U8;
  // Set: layers blend perceptually, on the encoded samples; clear: in linear light.
  bool blend = false;
  std::optional<ImageResolution> resolution;

  bool operator==(const Composition&) const = default;
};

// An ordered layer list of occurrence handles, topmost first.
struct Stack {
  std::vector<AuthoredHandle> entries;

  bool operator==(const Stack&) const = default;
};

// The table an occurrence's content handle points into; the value is the stored kind.
enum class ContentKind : std::uint32_t {
  Paint = 0,
  ImageObject = 1,
  VectorObject = 2,
  Stack = 3,
  Effect = 4,
  Selection = 5,
};

struct OccurrenceContent {
  ContentKind kind = ContentKind::Paint;
  AuthoredHandle handle = 0;

  bool operator==(const OccurrenceContent&) const = default;
};

enum class BlendMode : std::uint32_t {
  Normal, Multiply, Screen, Add, Overlay, SoftLight, Color, Darken, Lighten, ColorBurn,
  LinearBurn, ColorDodge, HardLight, VividLight, LinearLight, PinLight, HardMix, Difference,
  Exclusion, Subtract, Divide, Hue, Saturation, Luminosity, PassThrough,
};

inline constexpr std::array<std::string_view, 25> kBlendModeNames = {
    "normal",      "multiply",     "screen",      "add",         "overlay",    "soft_light",
    "color",       "darken",       "lighten",     "color_burn",  "linear_burn", "color_dodge",
    "hard_light",  "vivid_light",  "linear_light", "pin_light",  "hard_mix",   "difference",
    "exclusion",   "subtract",     "divide",      "hue",         "saturation", "luminosity",
    "pass_through"};

// How a layer joins the layer below it: clipped to it, or attached to it as an effect.
enum class Attachment : std::uint8_t { None = 0, Clip = 1, Effect = 2 };

// A coverage source that masks a layer.
struct OccurrenceMask {
  AuthoredHandle source = 0;
  bool enabled = true;
  bool linked = true;
  bool inverted = false;
  PixelOffset offset;

  bool operator==(const OccurrenceMask&) const = default;
};

// A layer: one placement of a content object in a stack.
struct Occurrence {
  OccurrenceContent content;
  SharedText name;
  bool visible = true;
  bool locked = false;
  bool alpha_locked = false;
  bool reference = false;
  float opacity = 1;
  BlendMode blend = BlendMode::Normal;
  Attachment attachment = Attachment::None;
  PixelOffset offset;
  std::optional<OccurrenceMask> mask;

  // Fields compared by value; the opacity as a float (a NaN opacity equals nothing).
  bool operator==(const Occurrence&) const = default;
};

}  // namespace quib
