/*
 * Compares effect programs and their parts by value through a family of same overloads, one per
 * type, wrapped by the public functions at the end. Each variant comparison first checks that both
 * sides hold the same alternative, so std::get on the second operand cannot throw, then compares
 * that alternative's fields; alternatives without fields are equal once their indices match. Lists
 * go through same_items and optionals through same_optional, and both dispatch back to same for
 * each element, so nested programs, as in paper textures, recurse through effect_program_eq.
 */
#include "layer-core/effect_model/effect_equality.h"

#include <algorithm>

namespace quib {
namespace {

// Every overload is declared before the templates below look them up.
bool same(const ShaderSource& a, const ShaderSource& b);
bool same(const RgbColor& a, const RgbColor& b);
bool same(const GradientStop& a, const GradientStop& b);
bool same(const Lut3dDescriptor& a, const Lut3dDescriptor& b);
bool same(const EffectValue& a, const EffectValue& b);
bool same(const PaperSource& a, const PaperSource& b);
bool same(const SharedText& a, const SharedText& b);
bool same(const EffectOption& a, const EffectOption& b);
bool same(const EffectPage& a, const EffectPage& b);
bool same(const EffectShader& a, const EffectShader& b);
bool same(const EffectSamplingParameter& a, const EffectSamplingParameter& b);
bool same(const EffectSampling& a, const EffectSampling& b);
bool same(const EffectPass& a, const EffectPass& b);
bool same(const EffectLookup& a, const EffectLookup& b);
bool same(const EffectConstraint& a, const EffectConstraint& b);
bool same(const EffectVisibility& a, const EffectVisibility& b);
bool same(const NumericMapping& a, const NumericMapping& b);
bool same(const EffectParameterKind& a, const EffectParameterKind& b);
bool same(const EffectParameter& a, const EffectParameter& b);
bool same(const EffectAuxiliary& a, const EffectAuxiliary& b);

bool same(const ShaderSource& a, const ShaderSource& b) {
  // Equal content returns at once; otherwise the texts from shader_text are compared, so sources
  // held differently but with the same text are equal.
  return a.content == b.content || shader_text(a) == shader_text(b);
}

bool same(const RgbColor& a, const RgbColor& b) {
  // Both the stored rgba and linear_rgb must match, as well as the colour space.
  return a.space == b.space && a.rgba == b.rgba && a.linear_rgb == b.linear_rgb;
}

bool same(const GradientStop& a, const GradientStop& b) {
  return a.position == b.position && same(a.color, b.color);
}

bool same(const Lut3dDescriptor& a, const Lut3dDescriptor& b) {
  // Descriptor fields only, digest included; table samples are not compared.
  return a.size == b.size && a.domain == b.domain && a.title == b.title && a.digest == b.digest;
}

bool same(const PaperSource& a, const PaperSource& b) {
  // Matching alternatives let std::get on b succeed in the branches below.
  if (a.index() != b.index()) return false;
  if (const auto* image = std::get_if<ContentRef>(&a))
    return raster_content_eq(*image, std::get<ContentRef>(b));
  const auto& texture_a = std::get<TexturePaper>(a);
  const auto& texture_b = std::get<TexturePaper>(b);
  // A texture paper compares its programs by value, recursing into effect_program_eq, then its
  // values pairwise; value lists of different lengths are unequal.
  return effect_program_eq(*texture_a.program, *texture_b.program) &&
         std::ranges::equal(texture_a.values, texture_b.values,
                            [](const EffectValue& x, const EffectValue& y) { return same(x, y); });
}

template <typename T>
bool same_optional(const std::optional<T>& a, const std::optional<T>& b) {
  // Both empty are equal, one empty is not, and two present values compare their contents.
  if (a.has_value() != b.has_value()) return false;
  return !a || same(*a, *b);
}

template <typename Range>
bool same_items(const Range& a, const Range& b) {
  // Ranges of different lengths compare unequal; elements compare through the same overload for
  // their type.
  return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return same(x, y); });
}

bool same(const EffectValue& a, const EffectValue& b) {
  // Values of different kinds are never equal; past this check the switch reads both payloads as
  // the same kind.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case EffectValueKind::Number:
      return std::get<float>(a.payload) == std::get<float>(b.payload);
    case EffectValueKind::Toggle:
      return std::get<bool>(a.payload) == std::get<bool>(b.payload);
    case EffectValueKind::Choice:
      return a.get_if<ChoiceValue>()->index == b.get_if<ChoiceValue>()->index;
    case EffectValueKind::Color:
      return same(*a.get_if<RgbColor>(), *b.get_if<RgbColor>());
    case EffectValueKind::Curve:
      // Curve points compare with their own operator==.
      return a.get_if<CurveValue>()->points == b.get_if<CurveValue>()->points;
    case EffectValueKind::Gradient: {
      const auto* x = a.get_if<GradientDefinition>();
      const auto* y = b.get_if<GradientDefinition>();
      return same_items(x->stops, y->stops) && x->interpolation == y->interpolation;
    }
    case EffectValueKind::Lut3d: {
      const auto& x = a.get_if<Lut3dValue>()->table;
      const auto& y = b.get_if<Lut3dValue>()->table;
      // Two missing tables are equal and one missing table is not; two loaded tables compare only
      // their descriptors.
      if (!x || !y) return !x && !y;
      return same(x->descriptor, y->descriptor);
    }
    case EffectValueKind::Texture:
      return same_optional(a.get_if<TextureValue>()->source, b.get_if<TextureValue>()->source);
  }
  // Reached only for a kind outside the cases above.
  return false;
}

bool same(const SharedText& a, const SharedText& b) { return a == b; }
bool same(const EffectOption& a, const EffectOption& b) { return a == b; }
bool same(const EffectPage& a, const EffectPage& b) { return a == b; }

bool same(const EffectShader& a, const EffectShader& b) {
  if (a.index() != b.index()) return false;
  if (const auto* inline_a = std::get_if<InlineShader>(&a))
    return same(inline_a->source, std::get<InlineShader>(b).source);
  if (const auto* modules = std::get_if<ShaderModules>(&a)) {
    const auto& other = std::get<ShaderModules>(b).names;
    // Shared storage answers at once without walking the names.
    return modules->names.same_storage(other) || same_items(modules->names, other);
  }
  return same_items(std::get<LinkedShader>(a).sources, std::get<LinkedShader>(b).sources);
}

bool same(const EffectSamplingParameter& a, const EffectSamplingParameter& b) {
  return a.key == b.key && a.scale == b.scale;
}

bool same(const EffectSampling& a, const EffectSampling& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<NeighborhoodSampling>(&a))
    return x->radius == std::get<NeighborhoodSampling>(b).radius;
  if (const auto* x = std::get_if<ParameterSampling>(&a)) {
    const auto& y = std::get<ParameterSampling>(b);
    return x->key == y.key && x->scale == y.scale && x->padding == y.padding;
  }
  if (const auto* x = std::get_if<SumSampling>(&a)) {
    const auto& y = std::get<SumSampling>(b);
    return x->padding == y.padding && same_items(x->parameters, y.parameters);
  }
  // Remaining sampling alternatives carry no compared fields, so matching alternatives are equal.
  return true;
}

bool same(const EffectPass& a, const EffectPass& b) {
  return a.entry == b.entry && same(a.sampling, b.sampling);
}

bool same(const EffectLookup& a, const EffectLookup& b) {
  return a.entry == b.entry && a.values == b.values && a.workgroup_size == b.workgroup_size &&
         a.workgroups == b.workgroups && same_items(a.dependencies, b.dependencies) &&
         same(a.wgsl, b.wgsl);
}

bool same(const EffectConstraint& a, const EffectConstraint& b) {
  return a.lower == b.lower && a.upper == b.upper && a.gap == b.gap;
}

bool same(const EffectVisibility& a, const EffectVisibility& b) {
  return a.key == b.key && same(a.value, b.value);
}

bool same(const NumericMapping& a, const NumericMapping& b) {
  if (a.type != b.type) return false;
  // The exponent matters only for power mappings: two linear mappings are equal whatever their
  // exponent fields hold.
  return a.type != NumericMapping::Type::Power || a.exponent == b.exponent;
}

bool same(const EffectParameterKind& a, const EffectParameterKind& b) {
  if (a.index() != b.index()) return false;
  // Number kinds compare all five fields; choice kinds compare options in order, so the same
  // options reordered are unequal.
  if (const auto* x = std::get_if<NumberParameterKind>(&a)) {
    const auto& y = std::get<NumberParameterKind>(b);
    return x->min == y.min && x->max == y.max && x->step == y.step && x->decimals == y.decimals &&
           x->unit == y.unit;
  }
  if (const auto* x = std::get_if<ChoiceParameterKind>(&a))
    return same_items(x->options, std::get<ChoiceParameterKind>(b).options);
  // Any other parameter kind has nothing beyond its alternative to compare.
  return true;
}

bool same(const EffectParameter& a, const EffectParameter& b) {
  // The default goes through the EffectValue overload, so a table default compares by descriptor
  // and a number default by IEEE equality.
  return a.dimension == b.dimension && a.opaque == b.opaque && a.key == b.key &&
         a.label == b.label && a.section == b.section && same_optional(a.page, b.page) &&
         same_optional(a.visible_when, b.visible_when) && a.soft_bounds == b.soft_bounds &&
         same(a.mapping, b.mapping) && same(a.kind, b.kind) &&
         same(a.default_value, b.default_value);
}

bool same(const EffectAuxiliary& a, const EffectAuxiliary& b) { return a == b; }

}  // namespace

bool effect_program_eq(const EffectProgram& a, const EffectProgram& b) {
  // Cheap fields first; shader texts and parameter lists last.
  return a.abi == b.abi && a.kind == b.kind && a.alpha == b.alpha && a.space == b.space &&
         a.resolution == b.resolution && a.time == b.time && a.period == b.period &&
         a.id == b.id && a.entry == b.entry && a.label == b.label &&
         same_optional(a.constant_color, b.constant_color) &&
         same_optional(a.auxiliary, b.auxiliary) && same_items(a.pages, b.pages) &&
         same_items(a.passes, b.passes) && same_items(a.constraints, b.constraints) &&
         same_items(a.lookups, b.lookups) && same_items(a.parameters, b.parameters) &&
         same(a.wgsl, b.wgsl);
}

// These entry points expose the anonymous-namespace overloads for their types.
bool effect_value_eq(const EffectValue& a, const EffectValue& b) { return same(a, b); }

bool effect_parameter_eq(const EffectParameter& a, const EffectParameter& b) {
  return same(a, b);
}

bool effect_shader_eq(const EffectShader& a, const EffectShader& b) { return same(a, b); }

}  // namespace quib
