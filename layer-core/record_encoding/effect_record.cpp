/*
 * Encodes effect programs and their values into package JSON. encode_filter_record writes a
 * builtin catalog program as just its id and version, and refuses a custom program that reuses a
 * builtin id with different content. A custom program must have literal labels, no texture
 * parameters, a valid id string and defaults that pass program validation before its full
 * definition is written. Values are written as kind-tagged objects keyed by parameter, paired with
 * parameters by position. Shader modules, images and lookup tables are registered in the shared
 * inventory as they are met, and any failing step fails the whole record.
 */
#include "layer-core/record_encoding/effect_record.h"

#include <array>
#include <string>

#include "layer-core/base/invariant.h"
#include "layer-core/base/overloaded.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/effect_model/effect_equality.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/program_validation.h"
#include "layer-core/package_records/record_envelope.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/record_encoding/image_record.h"
#include "layer-core/record_encoding/value_forms.h"

namespace quib {
namespace {

// kind_name indexes this array by the kind variant's index, so the order must follow the variant:
// index 0 is written as number and index 7 as texture.
constexpr std::array<std::string_view, 8> kParameterKindNames = {"number", "toggle",   "choice", "color",
                                                                 "curve",  "gradient", "lut3d",  "texture"};
// These ids get version 2 from builtin_filter_version, and every other id gets 1.
constexpr std::array<std::string_view, 7> kVersionTwoFilters = {
    "denoise", "posterize", "threshold", "domain_warp", "gradient_map", "kaleidoscope", "gradient_fill"};
// Indexed by the gradient's interpolation enum value, so the order must follow that enum.
constexpr std::array<std::string_view, 3> kInterpolationNames = {"linear_rgb", "oklab", "classic"};
// Effect strings of 256 bytes pass and 257 bytes fail.
constexpr std::size_t kMaxEffectStringBytes = 256;
// A linked shader needs between 1 and 64 modules, both limits included.
constexpr std::size_t kMaxShaderModules = 64;

PackageJson text(std::string_view value) { return PackageJson::text(std::string(value)); }
PackageJson text(const SharedText& value) { return text(value.view()); }

PackageJson kind_name(const EffectParameterKind& kind) { return text(kParameterKindNames[kind.index()]); }

// The text of a label the literal-label check has passed.
PackageJson literal_text(const ResourceLabel& label) {
  // Callers run labels_literal first, so a non-literal label here is an invariant failure rather
  // than a returned error.
  if (label.form != ResourceLabel::Form::Literal) invariant_failed("Custom labels are validated before encoding");
  return text(label.text);
}

bool is_literal(const ResourceLabel& label) { return label.form == ResourceLabel::Form::Literal; }

// Parameters that are not choices, and plain-text options, have no option labels and pass.
bool option_labels_literal(const EffectParameter& parameter) {
  const ChoiceParameterKind* choice = parameter.choice();
  if (!choice) return true;
  for (const EffectOption& option : choice->options)
    if (const LabeledOption* labeled = std::get_if<LabeledOption>(&option); labeled && !is_literal(labeled->label))
      return false;
  return true;
}

// Checks the program label, each page label, each parameter label and section, and each labeled
// option; any one non-literal label refuses the program.
bool labels_literal(const EffectProgram& program) {
  if (!is_literal(program.label)) return false;
  for (const EffectPage& page : program.pages)
    if (!is_literal(page.label)) return false;
  for (const EffectParameter& parameter : program.parameters) {
    if (!is_literal(parameter.label) || (parameter.section && !is_literal(*parameter.section))) return false;
    if (!option_labels_literal(parameter)) return false;
  }
  return true;
}

PackageJson unsigned_triple(const std::array<std::uint32_t, 3>& values) {
  return PackageJson::array({PackageJson::unsigned_integer(values[0]), PackageJson::unsigned_integer(values[1]),
                             PackageJson::unsigned_integer(values[2])});
}

PackageJson encode_choice_option(const EffectOption& option) {
  // A plain option is written as a bare string, and a labeled one as an object with label and
  // value.
  return std::visit(Overloaded{[](const SharedText& plain) { return text(plain); },
                               [](const LabeledOption& labeled) {
                                 return PackageJson::object(
                                     {{"label", literal_text(labeled.label)}, {"value", text(labeled.value)}});
                               }},
                    option);
}

PackageJson encode_parameter_kind(const EffectParameterKind& kind) {
  PackageJson form = PackageJson::object({{"kind", kind_name(kind)}});
  // Only number and choice kinds add fields; every other kind is written as just its kind name.
  if (const auto* number = std::get_if<NumberParameterKind>(&kind)) {
    form.insert("min", float_number(number->min));
    form.insert("max", float_number(number->max));
    if (!number->unit.empty()) form.insert("unit", text(number->unit));
  } else if (const auto* choice = std::get_if<ChoiceParameterKind>(&kind)) {
    PackageJson::Array options;
    for (const EffectOption& option : choice->options) options.push_back(encode_choice_option(option));
    form.insert("options", PackageJson::array(std::move(options)));
  }
  return form;
}

// Count, angle and time write their own dimension and return. The three pixel references write a
// reference and break to share the length dimension, so SourcePixels gives reference source_pixels
// and dimension length. Scalar writes nothing.
void encode_parameter_dimension(PackageJson& parameter, ParameterDimension dimension) {
  switch (dimension) {
    case ParameterDimension::Scalar: return;
    case ParameterDimension::Count: parameter.insert("dimension", text("count")); return;
    case ParameterDimension::Angle: parameter.insert("dimension", text("angle")); return;
    case ParameterDimension::Time: parameter.insert("dimension", text("time")); return;
    case ParameterDimension::SourcePixels: parameter.insert("reference", text("source_pixels")); break;
    case ParameterDimension::CompositionPixels: parameter.insert("reference", text("composition_pixels")); break;
    case ParameterDimension::Normalized: parameter.insert("reference", text("normalized")); break;
  }
  parameter.insert("dimension", text("length"));
}

PackageJson encode_sampling(const EffectSampling& sampling) {
  // Each sampling form is tagged by kind, and the sum form keeps its terms in order.
  return std::visit(
      Overloaded{[](const NeighborhoodSampling& neighborhood) {
                   return PackageJson::object(
                       {{"kind", text("neighborhood")}, {"radius", PackageJson::unsigned_integer(neighborhood.radius)}});
                 },
                 [](const ParameterSampling& parameter) {
                   return PackageJson::object({{"kind", text("parameter")},
                                               {"key", text(parameter.key)},
                                               {"scale", float_number(parameter.scale)},
                                               {"padding", PackageJson::unsigned_integer(parameter.padding)}});
                 },
                 [](const SumSampling& sum) {
                   PackageJson::Array terms;
                   for (const EffectSamplingParameter& term : sum.parameters)
                     terms.push_back(PackageJson::object({{"key", text(term.key)}, {"scale", float_number(term.scale)}}));
                   return PackageJson::object({{"kind", text("sum")},
                                               {"parameters", PackageJson::array(std::move(terms))},
                                               {"padding", PackageJson::unsigned_integer(sum.padding)}});
                 },
                 [](const DocumentSampling&) { return PackageJson::object({{"kind", text("document")}}); }},
      sampling);
}

PackageJson encode_effect_pass(const EffectPass& pass) {
  return PackageJson::object({{"entry", text(pass.entry)}, {"sampling", encode_sampling(pass.sampling)}});
}

Result<PackageJson> encode_effect_lookup(const EffectLookup& lookup, PackageInventory& inventory) {
  PackageJson::Array dependencies;
  for (const SharedText& key : lookup.dependencies) dependencies.push_back(text(key));
  // The lookup's code goes through the same module registration as the program's own code.
  PackageJson code = TRY(encode_shader_modules(lookup.wgsl, inventory));
  return PackageJson::object({{"code", std::move(code)},
                              {"entry", text(lookup.entry)},
                              {"dependencies", PackageJson::array(std::move(dependencies))},
                              {"values", PackageJson::unsigned_integer(lookup.values)},
                              {"workgroup_size", unsigned_triple(lookup.workgroup_size)},
                              {"workgroups", unsigned_triple(lookup.workgroups)}});
}

PackageJson encode_effect_constraint(const EffectConstraint& constraint) {
  return PackageJson::object({{"kind", text("ordered_numbers")},
                              {"lower", text(constraint.lower)},
                              {"upper", text(constraint.upper)},
                              {"gap", float_number(constraint.gap)}});
}

PackageJson encode_auxiliary(const EffectAuxiliary& auxiliary) {
  return std::visit(Overloaded{[](const Lut3dAuxiliary& lookup) {
                                 return PackageJson::object({{"kind", text("lut3d")},
                                                             {"resource", text(lookup.resource)},
                                                             {"color_space", text(lookup.color_space)}});
                               },
                               [](const AnalysisAuxiliary& analysis) {
                                 // Every analysis other than Dehaze is written as
                                 // local_illumination.
                                 const bool dehaze = analysis.analysis == AnalysisKind::Dehaze;
                                 return PackageJson::object({{"kind", text("analysis")},
                                                             {"analysis", text(dehaze ? "dehaze" : "local_illumination")}});
                               }},
                    auxiliary);
}

Result<PackageJson> encode_gradient_stop(const GradientStop& stop) {
  return PackageJson::object({{"color", TRY(encode_color_value(stop.color))}, {"position", float_number(stop.position)}});
}

Result<PackageJson> encode_gradient(const GradientDefinition& gradient) {
  PackageJson::Array stops;
  // The first stop that fails to encode fails the whole gradient.
  for (const GradientStop& stop : gradient.stops) stops.push_back(TRY(encode_gradient_stop(stop)));
  return PackageJson::object({{"interpolation", text(kInterpolationNames[static_cast<std::size_t>(gradient.interpolation)])},
                              {"stops", PackageJson::array(std::move(stops))}});
}

Result<PackageJson> encode_texture(const TextureValue& texture, PackageInventory& inventory) {
  // No source is written as none, an image goes through the inventory as an image record, and any
  // other source is treated as paper.
  if (!texture.source) return PackageJson::object({{"none", PackageJson::object()}});
  if (const ContentRef* image = std::get_if<ContentRef>(&*texture.source))
    return PackageJson::object({{"image", TRY(encode_image_record(*image, inventory))}});
  const TexturePaper& paper = std::get<TexturePaper>(*texture.source);
  // Paper values are encoded against the paper's own program, and its id is written with its
  // builtin version.
  PackageJson values = TRY(encode_effect_values(paper.program, paper.values, inventory));
  return PackageJson::object({{"builtin", text(paper.program->id)},
                              {"version", PackageJson::unsigned_integer(builtin_filter_version(paper.program->id.view()))},
                              {"values", std::move(values)}});
}

Result<PackageJson> encode_value_form(const EffectValue& value, const EffectParameterKind& kind,
                                      PackageInventory& inventory) {
  return std::visit(
      Overloaded{[](float number) -> Result<PackageJson> { return float_number(number); },
                 [](bool toggle) -> Result<PackageJson> { return PackageJson::boolean(toggle); },
                 [&](const ChoiceValue& choice) -> Result<PackageJson> {
                   const auto* options = std::get_if<ChoiceParameterKind>(&kind);
                   if (!options) return fail(kChoiceRequiresOptions);
                   // The index is checked against the parameter's own option list: with three
                   // options, index 2 picks the third and index 3 fails.
                   if (choice.index >= options->options.size()) return fail(kInvalidEffectChoice);
                   return text(option_value(options->options[choice.index]));
                 },
                 [](const RgbColor& color) { return encode_color_value(color); },
                 [](const CurveValue& curve) -> Result<PackageJson> {
                   PackageJson::Array points;
                   for (const CurvePoint& point : curve.points)
                     points.push_back(PackageJson::array({float_number(point[0]), float_number(point[1])}));
                   return PackageJson::array(std::move(points));
                 },
                 [](const GradientDefinition& gradient) { return encode_gradient(gradient); },
                 [&](const Lut3dValue& lookup) -> Result<PackageJson> {
                   // A lookup with no table is written as a default-constructed value.
                   if (!lookup.table) return PackageJson();
                   return encode_color_lookup_value(inventory, *lookup.table);
                 },
                 [&](const TextureValue& texture) { return encode_texture(texture, inventory); }},
      value.payload);
}

Result<PackageJson> encode_parameter(const EffectParameter& parameter, PackageInventory& inventory) {
  PackageJson object = PackageJson::object({{"kind", encode_parameter_kind(parameter.kind)}});
  // The default goes through the same value encoder, so it is kind-tagged just like stored values.
  object.insert("default", TRY(encode_effect_value(parameter.default_value, parameter.kind, inventory)));
  object.insert("label", literal_text(parameter.label));
  if (parameter.opaque) object.insert("opaque", PackageJson::boolean(true));
  // The dimension fields are added last and may add reference as well as dimension.
  encode_parameter_dimension(object, parameter.dimension);
  return object;
}

bool has_texture_parameter(const EffectProgram& program) {
  for (const EffectParameter& parameter : program.parameters)
    if (std::holds_alternative<TextureParameterKind>(parameter.kind)) return true;
  return false;
}

Result<PackageJson> custom_program_object(const std::shared_ptr<const EffectProgram>& program,
                                          PackageInventory& inventory) {
  PackageJson parameters = PackageJson::object();
  PackageJson::Array slots;
  for (const EffectParameter& parameter : program->parameters) {
    // Parameters are keyed by their key, while slots keep program order, because values are paired
    // with parameters by position.
    parameters.insert(std::string(parameter.key.view()), TRY(encode_parameter(parameter, inventory)));
    slots.push_back(text(parameter.key));
  }
  PackageJson object = PackageJson::object({{"key", text(program->id)}, {"contract", text("quib.filter/1")}});
  object.insert("label", literal_text(program->label));
  // Texture programs are refused here even though the label has already been written; the partial
  // object is discarded.
  if (program->kind == EffectKind::Texture) return fail(kTextureProgramsAreBuiltIn);
  // Any remaining kind other than Adjustment is written as generator.
  object.insert("kind", text(program->kind == EffectKind::Adjustment ? "adjustment" : "generator"));
  object.insert("code", TRY(encode_shader_modules(program->wgsl, inventory)));
  object.insert("entry", text(program->entry));
  object.insert("parameters", std::move(parameters));
  object.insert("slots", PackageJson::array(std::move(slots)));
  // Alpha, space and time are written only when they differ from their defaults.
  if (program->alpha == EffectAlpha::Filter) object.insert("alpha", text("filter"));
  if (program->space == EffectSpace::Blending) object.insert("space", text("blending"));
  if (program->time) object.insert("time", PackageJson::boolean(true));
  // Passes, lookups and constraints are written only when present.
  if (program->passes.size() > 0) {
    PackageJson::Array passes;
    for (const EffectPass& pass : program->passes) passes.push_back(encode_effect_pass(pass));
    object.insert("passes", PackageJson::array(std::move(passes)));
  }
  if (program->lookups.size() > 0) {
    PackageJson::Array lookups;
    for (const EffectLookup& lookup : program->lookups) lookups.push_back(TRY(encode_effect_lookup(lookup, inventory)));
    object.insert("lookups", PackageJson::array(std::move(lookups)));
  }
  if (program->auxiliary) object.insert("auxiliary", encode_auxiliary(*program->auxiliary));
  if (program->constraints.size() > 0) {
    PackageJson::Array constraints;
    for (const EffectConstraint& constraint : program->constraints)
      constraints.push_back(encode_effect_constraint(constraint));
    object.insert("constraints", PackageJson::array(std::move(constraints)));
  }
  return object;
}

}  // namespace

Result<PackageJson> encode_filter_record(const std::shared_ptr<const EffectProgram>& program,
                                         PackageInventory& inventory) {
  // A program whose id matches the catalog is written as a short builtin reference, but only if
  // its content equals the catalog entry.
  if (const EffectDefinition* entry = find_catalog_entry(builtin_filter_catalog(), program->id.view())) {
    if (!effect_program_eq(*entry->program, *program)) return fail(kReservedBuiltinFilterId);
    return PackageJson::object(
        {{"builtin", text(program->id)},
         {"version", PackageJson::unsigned_integer(builtin_filter_version(program->id.view()))}});
  }
  if (!labels_literal(*program)) return fail(kCustomFiltersNeedLiteralLabels);
  if (has_texture_parameter(*program)) return fail(kPaperTexturesAreBuiltIn);
  // The id must pass the same string check used when reading: non-empty and at most 256 bytes.
  TRY(effect_string_from_json(text(program->id)));
  const EffectInstance defaults = effect_with_defaults(program);
  // The program is validated against a fresh instance of its own defaults, so invalid defaults
  // refuse it.
  TRY(validate_effect_program(*program, defaults.values));
  return custom_program_object(program, inventory);
}

Result<PackageJson> encode_effect_values(const std::shared_ptr<const EffectProgram>& program,
                                         std::span<const EffectValue> values, PackageInventory& inventory) {
  TRY(validate_effect_program(*program, values));
  PackageJson encoded = PackageJson::object();
  // Pairing stops at the shorter of the values and the parameters.
  for (std::size_t i = 0; i < values.size() && i < program->parameters.size(); ++i) {
    const EffectParameter& parameter = program->parameters[i];
    encoded.insert(std::string(parameter.key.view()), TRY(encode_effect_value(values[i], parameter.kind, inventory)));
  }
  return encoded;
}

Result<PackageJson> encode_effect_value(const EffectValue& value, const EffectParameterKind& kind,
                                        PackageInventory& inventory) {
  PackageJson form = TRY(encode_value_form(value, kind, inventory));
  return PackageJson::object({{"kind", kind_name(kind)}, {"value", std::move(form)}});
}

Result<PackageJson> encode_shader_modules(const EffectShader& shader, PackageInventory& inventory) {
  std::span<const ShaderSource> modules;
  if (const InlineShader* single = std::get_if<InlineShader>(&shader)) {
    // An inline shader counts as a single module.
    modules = std::span(&single->source, 1);
  } else if (const LinkedShader* linked = std::get_if<LinkedShader>(&shader)) {
    if (linked->sources.size() < 1 || linked->sources.size() > kMaxShaderModules)
      return fail(kInvalidEffectCodeModuleCount);
    modules = linked->sources.items();
  } else {
    // Any other shader form is refused as unresolved.
    return fail(kUnresolvedEffectShaderModules);
  }
  // All modules are registered in the inventory, and the code is written as the array the
  // registration returns.
  return PackageJson::array(TRY(register_shader_modules(inventory, modules)));
}

std::uint64_t builtin_filter_version(std::string_view id) {
  // A linear search over the seven version-two ids.
  for (std::string_view filter : kVersionTwoFilters)
    if (filter == id) return 2;
  return 1;
}

Result<SharedText> effect_string_from_json(const PackageJson& value) {
  const std::string* string = value.if_string();
  if (!string) return fail("Expected a string");
  if (string->empty()) return fail("Invalid effect string");
  // For example, a 300-byte string fails with the length error, while an empty one fails as
  // invalid.
  if (string->size() > kMaxEffectStringBytes) return fail("Unsupported effect string length");
  return SharedText(*string);
}

}  // namespace quib
