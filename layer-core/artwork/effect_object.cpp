/*
 * Turns effect instances into effect objects, adding a spatial reference only when the program
 * needs one.
 */
#include "layer-core/artwork/effect_object.h"

#include "layer-core/effect_catalogs/builtin_catalogs.h"

namespace quib {

bool is_default_paper(const EffectProgram& program) {
  return program.id == "paper" && program.kind == EffectKind::Generator;
}

EffectObject new_effect_object(EffectInstance instance, std::uint32_t width, std::uint32_t height) {
  EffectObject object{std::move(instance.program), std::move(instance.values), std::nullopt};
  if (!effect_needs_spatial_reference(*object.program)) return object;
  if (is_default_paper(*object.program)) {
    constexpr double k = kPaperPixelsPerMillimetre;
    // The mapping scales by kPaperPixelsPerMillimetre, and the pixel size divided by it gives the
    // reference extent in millimetres.
    object.spatial = SpatialReference{ImageAffine{k, 0, 0, k, 0, 0}, width / k, height / k};
  } else {
    object.spatial = SpatialReference{ImageAffine{}, double(width), double(height)};
  }
  return object;
}

}  // namespace quib
