#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/projective/image_affine.h"

namespace quib {

// How an effect's reference space lies on the composition: a mapping onto composition
// pixels and the reference extent.
struct SpatialReference {
  ImageAffine mapping;
  double width = 0;
  double height = 0;

  bool operator==(const SpatialReference&) const = default;
};

// Pixels per millimetre of the default paper's reference space: 300 / 25.4.
inline constexpr double kPaperPixelsPerMillimetre = std::bit_cast<double>(std::uint64_t{0x40279F3E7CF9F3E8});

// An effect layer or attached effect: a shared program with one value per parameter, and
// the spatial reference the program needs, if it needs one.
struct EffectObject {
  EffectProgramRef program;
  std::vector<EffectValue> values;
  std::optional<SpatialReference> spatial;
};

// Whether the program is the default paper: id exactly "paper", a generator.
bool is_default_paper(const EffectProgram& program);

// An effect object of the instance on a composition of the given size, with the spatial
// reference its program needs: the default paper's measured in millimetres, any other's in
// composition pixels.
EffectObject new_effect_object(EffectInstance instance, std::uint32_t width, std::uint32_t height);

}  // namespace quib
