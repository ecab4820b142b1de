#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

struct EffectValue;
struct EffectProgram;
using EffectProgramRef = std::shared_ptr<const EffectProgram>;

// A built-in paper texture: the texture catalogue's shared program and one value per
// parameter, in parameter order.
struct TexturePaper {
  EffectProgramRef program;
  std::vector<EffectValue> values;
};

// The payload of a texture value: a built-in paper texture, or a paper image (a photo
// content with its identity).
using PaperSource = std::variant<TexturePaper, ContentRef>;

// The JSON form of a texture paper source, which exists only while it is read:
// {"program": id, "values": [...]} with "values" an empty list when absent.
struct TextureSourceData {
  SharedText program;
  std::vector<EffectValue> values;
};

inline constexpr char kPaperImagesText[] = "Paper images are 8-bit gray with a resolution";
inline constexpr char kUnknownTextureProgram[] = "Unknown texture program";
inline constexpr char kPaperTexturesBuiltIn[] = "Paper textures must be built-in texture programs";

JsonResult<TextureSourceData> read_texture_source_data(EffectJsonReader& reader);
// A texture as {"program": id, "values": [every value]}, an image as {"image": identity}.
void write_paper_source(JsonSink& sink, const PaperSource& source);

// Completes a texture source read from JSON: the texture catalogue's program with that id,
// the values as read (the program's defaults when none were given), checked as a paper
// source.
Result<PaperSource> resolve_texture_source(TextureSourceData data);

// A texture source must hold the texture catalogue's program of its id (that program or
// an equal one) with values the program accepts.
Status check_builtin_texture_source(const TexturePaper& texture);

// An image must be an 8-bit gray photo of at most 4096 x 4096 pixels with a physical
// resolution; a texture must pass check_builtin_texture_source.
Status check_paper_source(const PaperSource& source);

}  // namespace quib
