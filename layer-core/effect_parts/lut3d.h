#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// What identifies a three-dimensional colour lookup table; its JSON form.
struct Lut3dDescriptor {
  // Samples per axis.
  std::uint32_t size = 0;
  // The input minimum (r, g, b), then the input maximum (r, g, b).
  std::array<std::array<float, 3>, 2> domain{};
  SharedText title;
  std::array<std::uint8_t, 32> digest{};
};

using Lut3dSample = std::array<float, 3>;

// A colour lookup: its descriptor, its RGB samples once they are resolved, and the
// working spaces whose range it covers (bit n: WorkingSpace n). Shared immutably.
struct Lut3d {
  Lut3dDescriptor descriptor;
  std::shared_ptr<const std::vector<Lut3dSample>> samples;
  std::uint8_t range_mask = 0;
  // The table as a package stores it (RGB 32-bit floats), a byte content under its own
  // identity; absent while the lookup is unresolved.
  std::optional<ContentRef> table_bytes;
};

// {"size", "domain", "title", "digest"}, an object only: every member is read before any
// field is taken, and a member left over once the four are read fails with
// "unknown field `k`". The result has no samples and an empty range mask.
JsonResult<std::shared_ptr<const Lut3d>> read_lut3d(EffectJsonReader& reader);
void write_lut3d(JsonSink& sink, const Lut3d& table);

}  // namespace quib
