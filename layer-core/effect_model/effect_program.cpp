/*
 * Reads an EffectProgram from JSON by table. The field names, a required-field bit mask and one
 * member reader per field all follow the struct's declared order, and they are handed to
 * read_record. Its result is moved into a shared, immutable program. The three tables must stay
 * index-aligned, so a new member needs a name, a reader and, if it is required, a mask bit, all at
 * the same position.
 */
#include "layer-core/effect_model/effect_program.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 18> kProgramFields = {
    "abi",   "id",     "label",  "kind",    "constant_color", "alpha",
    "space", "resolution", "wgsl", "entry", "period",       "passes",
    "time",  "lookups", "auxiliary", "pages", "parameters",  "constraints"};
// Bit i marks kProgramFields[i] as required: bits 0 to 3 are abi, id, label and kind, bit 8 is
// wgsl, bit 9 is entry and bit 16 is parameters, so the mask equals 0x1030F.
constexpr std::uint32_t kRequiredProgramFields =
    1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 8 | 1u << 9 | 1u << 16;
constexpr StructShape kProgramShape{"struct EffectProgram", kProgramFields,
                                    kRequiredProgramFields};

// Names are matched to enumerators by position, so "generator" reads as EffectKind::Generator, and
// each list must keep its enum's declaration order.
constexpr std::array<std::string_view, 3> kProgramKindNames = {"adjustment", "generator", "texture"};
constexpr std::array<std::string_view, 2> kAlphaNames = {"preserve", "filter"};
constexpr std::array<std::string_view, 2> kSpaceNames = {"linear", "blending"};
constexpr std::array<std::string_view, 2> kResolutionNames = {"native", "display"};
constexpr EnumShape kProgramKindShape{"enum EffectKind", kProgramKindNames};
constexpr EnumShape kAlphaShape{"enum EffectAlpha", kAlphaNames};
constexpr EnumShape kSpaceShape{"enum EffectSpace", kSpaceNames};
constexpr EnumShape kResolutionShape{"enum EffectResolution", kResolutionNames};

// Members read with read_nullable take JSON null as an empty optional; list members are read into
// shared arrays.
constexpr std::array<MemberReader<EffectProgram>, 18> kProgramReaders = {
    read_member<&EffectProgram::abi, read_json_u32>,
    read_member<&EffectProgram::id, read_json_text>,
    read_member<&EffectProgram::label, parse_resource_label>,
    read_member<&EffectProgram::kind, read_enum<EffectKind, kProgramKindShape>>,
    read_member<&EffectProgram::constant_color, read_nullable<read_json_text>>,
    read_member<&EffectProgram::alpha, read_enum<EffectAlpha, kAlphaShape>>,
    read_member<&EffectProgram::space, read_enum<EffectSpace, kSpaceShape>>,
    read_member<&EffectProgram::resolution, read_enum<EffectResolution, kResolutionShape>>,
    read_member<&EffectProgram::wgsl, parse_effect_shader>,
    read_member<&EffectProgram::entry, read_json_text>,
    read_member<&EffectProgram::period, read_nullable<read_json_f32>>,
    read_member<&EffectProgram::passes, read_shared_list_of<read_effect_pass>>,
    read_member<&EffectProgram::time, read_json_bool>,
    read_member<&EffectProgram::lookups, read_shared_list_of<read_effect_lookup>>,
    read_member<&EffectProgram::auxiliary, read_nullable<parse_effect_auxiliary>>,
    read_member<&EffectProgram::pages, read_shared_list_of<read_effect_page>>,
    read_member<&EffectProgram::parameters, read_shared_list_of<parse_effect_parameter>>,
    read_member<&EffectProgram::constraints, read_shared_list_of<read_effect_constraint>>};

}  // namespace

// The record is fully read before the shared pointer is made, so on any error JSON_TRY returns
// early and no program is allocated.
JsonResult<EffectProgramRef> parse_effect_program(EffectJsonReader& reader) {
  return std::make_shared<const EffectProgram>(
      JSON_TRY(read_record(reader, kProgramShape, kProgramReaders)));
}

}  // namespace quib
