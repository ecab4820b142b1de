#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/parameter_values.h"
#include "layer-core/effect_parts/lut3d.h"

namespace quib {

// The parameters a program's colour lookup declaration names.
struct ColorLookupSlots {
  std::size_t table = 0;
  std::size_t color_space = 0;
};

// Whether the program's auxiliary declaration and its parameters fit together: nothing
// when it has no colour lookup, else the slots of the table and of the colour space.
Result<std::optional<ColorLookupSlots>> resolve_color_lookup(const EffectProgram& program);

// Whether the values select a known colour space and a table usable in it.
Status check_color_lookup(const EffectProgram& program, const ParameterValues& values);

// Whether one table is usable at all: a valid descriptor, samples, some working space
// admitted and a domain the GPU handles.
bool check_color_lookup_value(const Lut3d& table);

// 2 to 65 samples per axis, a title of at most 256 printable characters, finite domain
// bounds with each minimum strictly below its maximum.
Status validate_lut3d(const Lut3dDescriptor& descriptor);

// Every domain bound's magnitude at most 1e37, and no channel whose interval reaches below
// the smallest normal float so far that the table's steps lose precision.
Status check_lut3d_gpu_domain(const Lut3dDescriptor& descriptor);

// The working space of "srgb", "display_p3", "adobe_rgb" or "pro_photo", byte for byte.
std::optional<WorkingSpace> working_space_index(std::string_view name);

}  // namespace quib
