/*
 * Reads and writes GradientDefinition as JSON. Each stop is a record of position and colour, the
 * stops form a list, and the interpolation is an enum named by kInterpolationNames. Nothing here
 * checks the stops; check_gradient does that separately.
 */
#include "layer-core/effect_parts/gradient_definition.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"
#include "layer-core/effect_parts/rgb_color_json.h"

namespace quib {
namespace {

// The order must follow GradientInterpolation's values, since the writer indexes this array with
// the enum's numeric value, so Oklab (1) writes "Oklab".
constexpr std::array<std::string_view, 3> kInterpolationNames = {"LinearRgb", "Oklab", "Classic"};

constexpr std::array<std::string_view, 2> kStopFields = {"position", "color"};
constexpr StructShape kStopShape{"struct GradientStop", kStopFields, 0b11};

constexpr std::array<std::string_view, 2> kGradientFields = {"stops", "interpolation"};
constexpr StructShape kGradientShape{"struct GradientDefinition", kGradientFields, 0b11};

// The reader uses the same name list as the writer below.
constexpr EnumShape kInterpolationShape{"enum GradientInterpolation", kInterpolationNames};

constexpr std::array<MemberReader<GradientStop>, 2> kStopReaders = {
    read_member<&GradientStop::position, read_json_f32>,
    read_member<&GradientStop::color, read_rgb_color>};

JsonResult<GradientStop> read_stop(EffectJsonReader& reader) {
  return read_record(reader, kStopShape, kStopReaders);
}

constexpr std::array<MemberReader<GradientDefinition>, 2> kGradientReaders = {
    read_member<&GradientDefinition::stops, read_list_of<read_stop>>,
    read_member<&GradientDefinition::interpolation,
                read_enum<GradientInterpolation, kInterpolationShape>>};

void write_stop(JsonSink& sink, const GradientStop& stop) {
  JsonObjectWriter object(sink);
  write_json_number(object.key("position"), stop.position);
  // Colours go through the shared RGB colour JSON writer, the counterpart of read_rgb_color on the
  // read side.
  write_rgb_color(object.key("color"), stop.color);
}

}  // namespace

JsonResult<GradientDefinition> read_gradient_definition(EffectJsonReader& reader) {
  return read_record(reader, kGradientShape, kGradientReaders);
}

void write_gradient_definition(JsonSink& sink, const GradientDefinition& gradient) {
  JsonObjectWriter object(sink);
  write_json_list(object.key("stops"), gradient.stops, write_stop);
  write_json_text(object.key("interpolation"),
                  kInterpolationNames[static_cast<std::size_t>(gradient.interpolation)]);
}

}  // namespace quib
