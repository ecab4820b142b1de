#pragma once

#include <string_view>

#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/effect_model/effect_program.h"

namespace quib {

// The process-wide catalogues of the built-in filters ("manifest.json") and paper
// textures ("textures.json"), each built on its first use and read-only afterwards.
// Building the filter catalogue builds the texture catalogue first: the paper filter's
// default texture names one of its programs.
const EffectCatalog& builtin_filter_catalog();
const EffectCatalog& builtin_texture_catalog();

// The catalogue of one package of the program's own resource table.
EffectCatalog load_builtin_package(std::string_view package_name);

// Makes texture values resolve against the built-in paper textures; done when the program
// starts, and again by tests that installed a catalogue of their own.
void install_builtin_texture_catalog();

// Whether an effect must carry a spatial reference: every custom or modified program,
// every program with passes, and the built-ins whose output depends on the position
// in the composition.
bool effect_needs_spatial_reference(const EffectProgram& program);

}  // namespace quib
