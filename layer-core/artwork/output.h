#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "layer-core/authored/handle_table.h"
#include "layer-core/base/result.h"
#include "layer-core/color/rendering_intent.h"
#include "layer-core/color/working_space.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// The phase an output gives one effect.
struct EffectPhase {
  AuthoredHandle effect = 0;
  float phase = 0;

  bool operator==(const EffectPhase&) const = default;
};

using EffectPhases = std::shared_ptr<const std::vector<EffectPhase>>;

// What an output is rendered with: per-effect phases (a shared list, changed copy-on-write)
// and one value that stays with the output and is not written to a package.
struct CaptureContext {
  EffectPhases effect_phases;
  float value = 0;
};

// How an HDR composition is rendered for an SDR display.
struct SdrRendition {
  float exposure = 0;
  float contrast = 1;
  // The single-precision value nearest to log2(1000 / 203).
  float headroom = std::bit_cast<float>(std::uint32_t{0x40133A8C});
  float highlight_color = std::bit_cast<float>(std::uint32_t{0x3E99999A});
  float balance = 0;

  bool operator==(const SdrRendition&) const = default;
};

inline constexpr std::string_view kRenderingIntentNames[] = {"perceptual", "relative_colorimetric",
                                                             "saturation", "absolute_colorimetric"};

// The target colour of soft-proofing: embedded ICC profile bytes with their identity, or a
// named working space.
using ProofProfile = std::variant<ContentRef, WorkingSpace>;

struct ProofSettings {
  SharedText name;
  ProofProfile profile = WorkingSpace::Srgb;
  RenderingIntent intent = RenderingIntent::RelativeColorimetric;
  bool black_point_compensation = true;
  bool simulate_paper = false;
  bool simulate_black_ink = true;
};

// Every setting finite and within its range, else "Invalid SDR rendition settings".
Status check_sdr_rendition(const SdrRendition& rendition);

// A rendition of a composition.
struct Output {
  AuthoredHandle source = 0;
  SharedText name;
  CaptureContext context;
  SdrRendition sdr;
  std::optional<ProofSettings> proof;
};

}  // namespace quib
