/*
 * Reads, writes and checks paper sources, which are either a catalogue texture program with its
 * values or a gray photo. read_texture_source_data reads the JSON form, and resolve_texture_source
 * binds it to the catalogue's program and fills in defaults. check_paper_source applies the rules
 * to either alternative. Because resolve_texture_source calls that check, every source it returns
 * has passed it.
 */
#include "layer-core/effect_model/paper_source.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"
#include "layer-core/effect_model/effect_equality.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/effect_model/program_validation.h"
#include "layer-core/effect_model/texture_catalog.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 2> kTextureFields = {"program", "values"};
// Only "program" is required (mask 0b01), and unknown members are refused, unlike the program and
// visibility records.
constexpr StructShape kTextureShape{"struct TextureSourceData", kTextureFields, 0b01,
                                    UnknownFields::Refuse};
constexpr std::uint32_t kPaperImageSideMax = 4096;

// Content that is missing or not a photo fails. A photo passes only if it is 8-bit single-channel
// gray, has a resolution unit, is at most 4096 pixels on each side, and passes
// validate_decoded_source.
bool is_paper_image(const ContentRef& image) {
  const DecodedSource* source = image.content ? image.content->photo() : nullptr;
  return source && source->description.layout == ChannelLayout::Gray &&
         source->description.sample_format == SampleFormat::U8 &&
         source->resolution.unit != ResolutionUnit::None && source->width <= kPaperImageSideMax &&
         source->height <= kPaperImageSideMax && validate_decoded_source(*source).has_value();
}

}  // namespace

JsonResult<TextureSourceData> read_texture_source_data(EffectJsonReader& reader) {
  static constexpr std::array<MemberReader<TextureSourceData>, 2> kTextureReaders = {
      read_member<&TextureSourceData::program, read_json_text>,
      read_member<&TextureSourceData::values, read_effect_value_list>};
  return read_record(reader, kTextureShape, kTextureReaders);
}

void write_paper_source(JsonSink& sink, const PaperSource& source) {
  JsonObjectWriter object(sink);
  if (const auto* image = std::get_if<ContentRef>(&source)) {
    // An image is written as its 32 hex identity digits alone; a texture is written as its program
    // id and every value.
    std::array<char, 32> digits = image->identity.hex_digits();
    write_json_text(object.key("image"), std::string_view(digits.data(), digits.size()));
    return;
  }
  const TexturePaper& texture = std::get<TexturePaper>(source);
  write_json_text(object.key("program"), texture.program->id.view());
  write_json_list(object.key("values"), texture.values, serialize_effect_value);
}

Result<PaperSource> resolve_texture_source(TextureSourceData data) {
  const EffectProgramRef* program = texture_catalog().find_program(data.program.view());
  if (!program) return fail(kUnknownTextureProgram);
  // An empty values list, whether absent or given as [], takes the program's defaults. A non-empty
  // list is kept as given and left for check_paper_source to judge.
  std::vector<EffectValue> values = data.values.empty()
                                        ? default_effect_values((*program)->parameters.items())
                                        : std::move(data.values);
  PaperSource source = TexturePaper{*program, std::move(values)};
  TRY(check_paper_source(source));
  return source;
}

Status check_builtin_texture_source(const TexturePaper& texture) {
  const EffectProgramRef* builtin = texture_catalog().find_program(texture.program->id.view());
  // Pointer equality is checked first; otherwise the two programs are compared by content, so an
  // equal copy with the same id still passes. The values are then validated against the
  // catalogue's program.
  if (!builtin ||
      (*builtin != texture.program && !effect_program_eq(**builtin, *texture.program)))
    return fail(kPaperTexturesBuiltIn);
  return validate_effect_program(**builtin, texture.values);
}

Status check_paper_source(const PaperSource& source) {
  if (const auto* image = std::get_if<ContentRef>(&source)) {
    if (!is_paper_image(*image)) return fail(kPaperImagesText);
    return {};
  }
  return check_builtin_texture_source(std::get<TexturePaper>(source));
}

}  // namespace quib
