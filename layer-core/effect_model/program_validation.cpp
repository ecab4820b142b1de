/*
 * Validates an effect program together with the values it is to run with, one per parameter.
 * validate_effect_program runs a fixed sequence of checks and stops at the first failure. The
 * sequence covers the program kind, the shader, header limits, pages and parameter placement,
 * passes and their sampling footprints, lookup preparations, time parameters, and every parameter
 * with its default and its supplied value. It ends with ordered constraints and the colour lookup
 * declaration. Some later checks rely on earlier ones: the texture check reads the period that
 * check_period guarantees. Parameter and constraint checks index values by parameter position,
 * which check_header's count check guarantees. The public helpers compute sampling footprints and
 * find values by key.
 */
#include "layer-core/effect_model/program_validation.h"

#include <algorithm>
#include <cmath>

#include "layer-core/base/checked_math.h"
#include "layer-core/effect_model/color_lookup_checks.h"
#include "layer-core/effect_model/parameter_checks.h"
#include "layer-core/effect_model/parameter_values.h"

namespace quib {
namespace {

// The program's abi must equal this exactly; there is no range of accepted versions.
constexpr std::uint32_t kAbi = 5;
constexpr float kPeriodMin = 8;
constexpr float kPeriodMax = 400;
// Limits on the combined byte size of all sources for the program shader and for each lookup
// shader.
constexpr std::uint64_t kProgramShaderMax = 1'048'576;
constexpr std::uint64_t kLookupShaderMax = 262'144;
constexpr std::size_t kPassesMax = 8;
constexpr std::size_t kParametersMax = 64;
constexpr std::size_t kConstraintsMax = 128;
constexpr std::size_t kPagesMax = 16;
constexpr std::size_t kLookupsMax = 8;
constexpr std::size_t kNameMax = 128;
constexpr std::uint32_t kRadiusMax = 4096;
constexpr double kFootprintMax = 4096;
constexpr std::size_t kSumTermsMax = 16;
constexpr std::uint32_t kPreparedValuesMax = 4096;
constexpr std::uint32_t kWorkgroupProductMax = 256;
constexpr std::size_t kDependenciesMax = 64;

constexpr char kInvalidTextureProgram[] = "Invalid texture program";
constexpr char kInvalidGenerator[] = "Invalid constant color generator";
constexpr char kUnresolvedModules[] = "Unresolved effect shader modules";
constexpr char kInvalidShader[] = "Empty or oversized effect shader";
constexpr char kInvalidProgram[] = "Unsupported or invalid effect program";
constexpr char kInvalidPage[] = "Invalid effect page";
constexpr char kInvalidVisibility[] = "Invalid effect visibility condition";
constexpr char kInvalidPass[] = "Invalid image pass";
constexpr char kInvalidFootprint[] = "Invalid parameter-derived sampling footprint";
constexpr char kInvalidPreparation[] = "Invalid or oversized effect preparation";
constexpr char kInvalidDependency[] = "Unknown or duplicate preparation dependency";
constexpr char kTimeParameters[] = "Time-aware effects require Animate and Time parameters";
constexpr char kInvalidOrderedRange[] = "Invalid ordered parameter range";

// A nonempty identifier of at most 128 bytes; check_entry_name alone accepts an empty name.
bool valid_entry(const SharedText& entry) {
  return !entry.empty() && entry.size() <= kNameMax && check_entry_name(entry.view());
}

bool is_not_negative(double number) { return number >= 0; }

// Gives a pointer to the first parameter with the key, or nothing when no parameter has it.
std::optional<const EffectParameter*> find_parameter(const EffectProgram& program,
                                                     std::string_view key) {
  auto found = std::ranges::find_if(program.parameters, [key](const EffectParameter& parameter) {
    return parameter.key == key;
  });
  if (found == program.parameters.end()) return std::nullopt;
  return &*found;
}

// Total bytes of the shader's sources; nothing while it still names modules.
std::optional<std::uint64_t> shader_bytes(const EffectShader& shader) {
  if (const auto* inline_shader = std::get_if<InlineShader>(&shader))
    return shader_text(inline_shader->source).size();
  const auto* linked = std::get_if<LinkedShader>(&shader);
  if (!linked) return std::nullopt;
  std::uint64_t total = 0;
  for (const ShaderSource& source : linked->sources)
    total = saturating_add<std::uint64_t>(total, shader_text(source).size());
  return total;
}

Status check_period(const EffectProgram& program) {
  // Fails when a texture program lacks a period, or when a program of another kind has one.
  if ((program.kind == EffectKind::Texture) != program.period.has_value())
    return fail("Texture programs and only texture programs declare a period");
  return {};
}

bool is_texture_parameter(const EffectParameter& parameter) {
  EffectValueKind kind = parameter.value_kind();
  return kind == EffectValueKind::Number || kind == EffectValueKind::Toggle ||
         kind == EffectValueKind::Choice;
}

bool without_passes_or_inputs(const EffectProgram& program) {
  return !program.time && program.passes.empty() && program.lookups.empty() &&
         !program.auxiliary;
}

Status check_texture_program(const EffectProgram& program) {
  if (program.kind != EffectKind::Texture) return {};
  // The dereference is sound because check_period runs first and guarantees that texture programs
  // have a period.
  float period = *program.period;
  // A texture program needs a period from 8 to 400, native resolution and no constant colour. It
  // must also have no time, passes, lookups or auxiliary input, and only number, toggle and choice
  // parameters.
  bool valid = period >= kPeriodMin && period <= kPeriodMax && !program.constant_color &&
               without_passes_or_inputs(program) &&
               program.resolution == EffectResolution::Native &&
               std::ranges::all_of(program.parameters, is_texture_parameter);
  if (!valid) return fail(kInvalidTextureProgram);
  return {};
}

Status check_constant_color(const EffectProgram& program) {
  // Texture programs are skipped here because check_texture_program has already rejected a
  // constant colour on them.
  if (program.kind == EffectKind::Texture || !program.constant_color) return {};
  bool valid = program.kind == EffectKind::Generator && without_passes_or_inputs(program) &&
               std::ranges::any_of(program.parameters, [&](const EffectParameter& parameter) {
                 return parameter.key == *program.constant_color &&
                        parameter.value_kind() == EffectValueKind::Color;
               });
  if (!valid) return fail(kInvalidGenerator);
  return {};
}

Status check_program_shader(const EffectProgram& program) {
  if (std::holds_alternative<ShaderModules>(program.wgsl)) return fail(kUnresolvedModules);
  std::optional<std::uint64_t> bytes = shader_bytes(program.wgsl);
  // Zero bytes fails, so an empty shader is rejected along with an oversized one.
  if (*bytes < 1 || *bytes > kProgramShaderMax) return fail(kInvalidShader);
  return {};
}

Status check_header(const EffectProgram& program, std::size_t value_count) {
  bool valid = program.abi == kAbi && check_resource_label(program.label, kEffectLabelLimit) &&
               program.passes.size() <= kPassesMax &&
               program.parameters.size() <= kParametersMax &&
               program.constraints.size() <= kConstraintsMax &&
               value_count == program.parameters.size() && valid_entry(program.entry);
  if (!valid) return fail(kInvalidProgram);
  return {};
}

Status check_pages(const EffectProgram& program) {
  if (program.pages.size() > kPagesMax) return fail("Too many effect pages");
  std::span<const EffectPage> pages = program.pages.items();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const EffectPage& page = pages[i];
    bool valid = !page.id.empty() && page.id.size() <= kNameMax &&
                 check_resource_label(page.label, kEffectLabelLimit) &&
                 std::ranges::none_of(pages.first(i), [&](const EffectPage& earlier) {
                   return earlier.id == page.id;
                 });
    if (!valid) return fail(kInvalidPage);
  }
  return {};
}

Status check_visibility(const EffectProgram& program, const EffectParameter& parameter) {
  const EffectVisibility& condition = *parameter.visible_when;
  std::optional<const EffectParameter*> found = find_parameter(program, condition.key.view());
  if (!found) return fail("Unknown effect visibility parameter");
  const EffectParameter& decider = **found;
  EffectValueKind kind = decider.value_kind();
  // The decider must be another parameter of toggle or choice kind. The condition's value must
  // have the decider's kind and pass check_parameter_value for the decider, which also rechecks
  // the decider's own description.
  bool valid = condition.key != parameter.key &&
               (kind == EffectValueKind::Toggle || kind == EffectValueKind::Choice) &&
               condition.value.kind() == kind &&
               check_parameter_value(decider, condition.value).has_value();
  if (!valid) return fail(kInvalidVisibility);
  return {};
}

Status check_placement(const EffectProgram& program) {
  for (const EffectParameter& parameter : program.parameters) {
    // A parameter's page must be the id of a declared page.
    if (parameter.page && std::ranges::none_of(program.pages, [&](const EffectPage& page) {
          return page.id == *parameter.page;
        }))
      return fail("Unknown effect page");
    if (parameter.visible_when) TRY(check_visibility(program, parameter));
  }
  return {};
}

bool check_sampling(const EffectProgram& program, const EffectSampling& sampling) {
  if (const auto* parameter = std::get_if<ParameterSampling>(&sampling)) {
    std::optional<double> product = parameter_footprint(program, parameter->key.view(), parameter->scale);
    // With max 100 and scale 2.5 the footprint is 250; padding 10 then gives 260, which is within
    // 4096. The ceiling rounds fractional footprints up before the comparison.
    return product && static_cast<double>(parameter->padding) + std::ceil(*product) <= kFootprintMax;
  }
  // check_passes calls this only after excluding neighborhood and document sampling.
  const auto& sum = std::get<SumSampling>(sampling);
  if (sum.parameters.empty() || sum.parameters.size() > kSumTermsMax) return false;
  std::optional<double> total = sum_footprint(program, sum.parameters.items(), sum.padding);
  // Here the padding is already part of the total, and the terms number from 1 to 16.
  return total && std::ceil(*total) <= kFootprintMax;
}

Status check_passes(const EffectProgram& program) {
  for (const EffectPass& pass : program.passes) {
    if (!valid_entry(pass.entry)) return fail(kInvalidPass);
    if (const auto* neighborhood = std::get_if<NeighborhoodSampling>(&pass.sampling)) {
      // Neighborhood sampling is limited by its radius, document sampling is not checked, and
      // every other kind is checked through its footprint.
      if (neighborhood->radius > kRadiusMax) return fail(kInvalidPass);
    } else if (!std::holds_alternative<DocumentSampling>(pass.sampling) &&
               !check_sampling(program, pass.sampling)) {
      return fail(kInvalidFootprint);
    }
  }
  return {};
}

bool check_workgroup_product(const std::array<std::uint32_t, 3>& dimensions) {
  // An empty result from any multiplication fails. A zero dimension gives a product of 0, which
  // also fails. {16, 16, 1} gives 256 and passes, while {16, 16, 2} gives 512 and fails.
  std::optional<std::uint32_t> product = checked_mul(dimensions[0], dimensions[1]);
  if (product) product = checked_mul(*product, dimensions[2]);
  return product && *product >= 1 && *product <= kWorkgroupProductMax;
}

Status check_dependencies(const EffectProgram& program, const EffectLookup& lookup) {
  std::span<const SharedText> dependencies = lookup.dependencies.items();
  for (std::size_t i = 0; i < dependencies.size(); ++i) {
    const SharedText& dependency = dependencies[i];
    // When the dependency is absent from the earlier entries, find returns the end of that prefix,
    // which is dependencies.begin() + i.
    bool repeated = std::ranges::find(dependencies.first(i), dependency) != dependencies.begin() + i;
    bool known = std::ranges::any_of(program.parameters, [&](const EffectParameter& parameter) {
      // A dependency must name a parameter that is not a lut3d value.
      return parameter.key == dependency && parameter.value_kind() != EffectValueKind::Lut3d;
    });
    if (repeated || !known) return fail(kInvalidDependency);
  }
  return {};
}

Status check_lookup(const EffectProgram& program, const EffectLookup& lookup) {
  // The number of prepared values must be from 1 to 4096.
  if (lookup.values < 1 || lookup.values > kPreparedValuesMax) return fail(kInvalidPreparation);
  std::optional<std::uint64_t> bytes = shader_bytes(lookup.wgsl);
  // A lookup shader that has no measurable size is reported as unresolved modules.
  if (!bytes) return fail(kUnresolvedModules);
  bool valid = *bytes <= kLookupShaderMax && valid_entry(lookup.entry) &&
               check_workgroup_product(lookup.workgroup_size) &&
               check_workgroup_product(lookup.workgroups) &&
               lookup.dependencies.size() <= kDependenciesMax;
  if (!valid) return fail(kInvalidPreparation);
  return check_dependencies(program, lookup);
}

Status check_lookups(const EffectProgram& program) {
  if (program.lookups.size() > kLookupsMax) return fail("Too many effect lookup tables");
  for (const EffectLookup& lookup : program.lookups) TRY(check_lookup(program, lookup));
  return {};
}

Status check_time(const EffectProgram& program, std::span<const EffectValue> values) {
  if (!program.time) return {};
  // Animate and time are read from the supplied values, not the defaults. Time must be a finite
  // float that is not negative, and animate must be a toggle.
  const EffectValue* animate = value_by_key(program, values, "animate");
  const EffectValue* time = value_by_key(program, values, "time");
  const float* seconds = time ? time->get_if<float>() : nullptr;
  bool valid = animate && animate->kind() == EffectValueKind::Toggle && seconds &&
               std::isfinite(*seconds) && is_not_negative(*seconds);
  if (!valid) return fail(kTimeParameters);
  return {};
}

Status check_parameters(const EffectProgram& program, std::span<const EffectValue> values) {
  std::span<const EffectParameter> parameters = program.parameters.items();
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const EffectParameter& parameter = parameters[i];
    // Each key is compared with every earlier key; any repeat fails.
    if (std::ranges::any_of(parameters.first(i), [&](const EffectParameter& earlier) {
          return earlier.key == parameter.key;
        }))
      return fail("Duplicate effect parameter");
    // Both the default and the supplied value must be valid, and values[i] belongs to
    // parameters[i].
    TRY(check_parameter_value(parameter, parameter.default_value));
    TRY(check_parameter_value(parameter, values[i]));
  }
  return {};
}

Status check_ordered_values(const ParameterValues& values, std::size_t lower, std::size_t upper,
                            float gap) {
  const float* low = values[lower].get_if<float>();
  const float* high = values[upper].get_if<float>();
  if (!low || !high) return fail(kOrderedParametersNumeric);
  // The difference is computed in double, and the negated comparison makes NaN fail. With low 2,
  // high 5 and gap 1 the difference 3 passes; a gap of 4 fails.
  if (!(double{*high} - double{*low} >= double{gap})) return fail(kInvalidOrderedRange);
  return {};
}

Status check_constraints(const EffectProgram& program, std::span<const EffectValue> values) {
  for (const EffectConstraint& constraint : program.constraints) {
    auto [lower, upper] = TRY(resolve_ordered_pair(program.parameters.items(),
                                                   constraint.lower.view(),
                                                   constraint.upper.view()));
    // The gap must be finite and not negative.
    if (!std::isfinite(constraint.gap) || !is_not_negative(constraint.gap))
      return fail(kInvalidOrderedRange);
    // Each constraint must hold for the supplied values and also for the defaults.
    TRY(check_ordered_values(ParameterValues(values), lower, upper, constraint.gap));
    TRY(check_ordered_values(ParameterValues(program.parameters.items()), lower, upper,
                             constraint.gap));
  }
  return {};
}

}  // namespace

Status validate_effect_program(const EffectProgram& program, std::span<const EffectValue> values) {
  // Later checks depend on this order; see the file overview.
  TRY(check_period(program));
  TRY(check_texture_program(program));
  TRY(check_constant_color(program));
  TRY(check_program_shader(program));
  TRY(check_header(program, values.size()));
  TRY(check_pages(program));
  TRY(check_placement(program));
  TRY(check_passes(program));
  TRY(check_lookups(program));
  TRY(check_time(program, values));
  TRY(check_parameters(program, values));
  TRY(check_constraints(program, values));
  // The colour lookup is checked against the supplied values and against the defaults.
  TRY(check_color_lookup(program, ParameterValues(values)));
  return check_color_lookup(program, ParameterValues(program.parameters.items()));
}

bool check_entry_name(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    bool digit = c >= '0' && c <= '9';
    // "_a1" passes and "1a" fails, because a digit is accepted only after the first byte.
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

std::optional<double> parameter_footprint(const EffectProgram& program, std::string_view key,
                                          float scale) {
  if (!std::isfinite(scale) || !is_not_negative(scale)) return std::nullopt;
  for (const EffectParameter& parameter : program.parameters) {
    const NumberParameterKind* number = parameter.number();
    // A parameter with the key but a negative minimum is skipped, and the search continues.
    if (number && parameter.key == key && is_not_negative(number->min))
      return double{number->max} * double{scale};
  }
  return std::nullopt;
}

std::optional<double> sum_footprint(const EffectProgram& program,
                                    std::span<const EffectSamplingParameter> terms,
                                    std::uint32_t padding) {
  // The total starts at the padding, so padding 4 plus terms 50 and 30 gives 84.
  double total = padding;
  for (const EffectSamplingParameter& term : terms) {
    std::optional<double> product = parameter_footprint(program, term.key.view(), term.scale);
    if (!product) return std::nullopt;
    total += *product;
  }
  return total;
}

const EffectValue* value_by_key(const EffectProgram& program, std::span<const EffectValue> values,
                                std::string_view key) {
  auto found = std::ranges::find_if(program.parameters, [key](const EffectParameter& parameter) {
    return parameter.key == key;
  });
  // When no parameter matches, the index equals the parameter count. The second test also guards
  // against value lists that are shorter than the parameter list.
  auto index = static_cast<std::size_t>(found - program.parameters.begin());
  if (found == program.parameters.end() || index >= values.size()) return nullptr;
  return &values[index];
}

}  // namespace quib
