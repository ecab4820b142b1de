/*
 * Reads and writes RgbColor as JSON through shape tables: the field names, the working-space names
 * and one member reader per field, kept in the same order as the names. read_rgb_color hands the
 * shape and readers to read_record, while write_rgb_color writes each member directly.
 */
#include "layer-core/effect_parts/rgb_color_json.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

// write_rgb_color indexes this array by the enumerator's value, so its order must follow the
// declaration order of WorkingSpace.
constexpr std::array<std::string_view, 4> kSpaceNames = {"Srgb", "DisplayP3", "AdobeRgb",
                                                         "ProPhoto"};

constexpr std::array<std::string_view, 3> kColorFields = {"space", "rgba", "linear_rgb"};
constexpr StructShape kColorShape{"struct RgbColor", kColorFields, 0b011};

constexpr EnumShape kSpaceShape{"enum WorkingSpace", kSpaceNames};

// The readers line up with kColorFields: "rgba" takes exactly four floats, and "linear_rgb" takes
// null or exactly three.
constexpr std::array<MemberReader<RgbColor>, 3> kColorReaders = {
    read_member<&RgbColor::space, read_working_space>,
    read_member<&RgbColor::rgba, read_tuple_of<4, read_json_f32>>,
    read_member<&RgbColor::linear_rgb, read_nullable<read_tuple_of<3, read_json_f32>>>};

}  // namespace

JsonResult<WorkingSpace> read_working_space(EffectJsonReader& reader) {
  return read_enum<WorkingSpace, kSpaceShape>(reader);
}

JsonResult<RgbColor> read_rgb_color(EffectJsonReader& reader) {
  return read_record(reader, kColorShape, kColorReaders);
}

void write_rgb_color(JsonSink& sink, const RgbColor& color) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("space"), kSpaceNames[static_cast<std::size_t>(color.space)]);
  write_json_numbers(object.key("rgba"), color.rgba);
  // An empty linear_rgb writes no key at all rather than null; reading accepts both forms.
  if (color.linear_rgb) write_json_numbers(object.key("linear_rgb"), *color.linear_rgb);
}

}  // namespace quib
