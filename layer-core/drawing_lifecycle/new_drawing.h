#pragma once

#include <cstdint>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/drawing/drawing.h"
#include "layer-core/effect_json/shared_text.h"

namespace quib {

// A sealed drawing of a fresh document of the given size (each side 1 to 131072): a root
// stack holding an empty paint layer (the first name) above a layer of the built-in paper
// (the second name), the paint layer active, selected and painted on. Any failure inside is
// an internal error.
Drawing new_drawing(std::uint32_t width, std::uint32_t height, AuthoredIdentity drawing_identity,
                    SharedText paint_name, SharedText paper_name);

}  // namespace quib
