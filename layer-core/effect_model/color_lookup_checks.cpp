/*
 * Checks colour lookup tables and how an effect program wires one up. resolve_color_lookup matches
 * the program's Lut3d auxiliary declaration to exactly one table parameter and to one choice
 * parameter whose options all name working spaces. check_color_lookup then reads the values in
 * those two slots, maps the choice to a working space and requires the table's range_mask bit for
 * that space. validate_lut3d checks a descriptor's size, title and domain on its own, and
 * check_lut3d_gpu_domain bounds the domain's magnitudes and the precision of steps near zero;
 * check_color_lookup_value combines both for a single table.
 */
#include "layer-core/effect_model/color_lookup_checks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layer-core/base/utf8.h"

namespace quib {
namespace {

// Samples per axis accepted by validate_lut3d, inclusive at both ends.
constexpr std::uint32_t kSizeMin = 2;
constexpr std::uint32_t kSizeMax = 65;
constexpr std::size_t kTitleCharactersMax = 256;
constexpr float kGpuRange = 1e37f;
// The smallest normal float and the float precision, 2^-126 and 2^-23.
constexpr double kSmallestNormal = 1.1754943508222875e-38;
constexpr double kGpuPrecision = 1.1920928955078125e-07;

constexpr char kInvalidResourceValues[] = "Invalid color lookup resource values";
constexpr char kInvalidColorSpace[] = "Invalid color lookup color space";
constexpr char kExceedsRange[] = "Color lookup exceeds the selected color space range";

// A control character: below U+0020, or U+007F to U+009F.
bool is_control(std::span<const std::uint8_t> sequence) {
  // One byte covers U+0000 to U+001F and U+007F; U+0080 to U+009F encode as 0xC2 followed by 0x80
  // to 0x9F, so a second byte of at most 0x9F after 0xC2 marks those controls, and longer
  // sequences never count as controls here.
  if (sequence.size() == 1) return sequence[0] < 0x20 || sequence[0] == 0x7F;
  return sequence.size() == 2 && sequence[0] == 0xC2 && sequence[1] <= 0x9F;
}

// Counts UTF-8 sequences, not bytes: 256 two-byte characters (512 bytes) pass, while a 257th
// character fails; a malformed sequence (length 0) or any control fails, and the empty title
// passes.
bool check_title(std::string_view title) {
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(title.data()), title.size());
  std::size_t characters = 0;
  while (!bytes.empty()) {
    std::size_t length = utf8_sequence_length(bytes);
    if (length == 0 || is_control(bytes.first(length))) return false;
    bytes = bytes.subspan(length);
    if (++characters > kTitleCharactersMax) return false;
  }
  return true;
}

bool check_domain(const Lut3dDescriptor& descriptor) {
  const auto& [minimum, maximum] = descriptor.domain;
  for (std::size_t channel = 0; channel < 3; ++channel) {
    // Written as !(min < max) so that equal bounds such as [0, 0] fail as well as reversed ones.
    if (!std::isfinite(minimum[channel]) || !std::isfinite(maximum[channel]) ||
        !(minimum[channel] < maximum[channel]))
      return false;
  }
  return true;
}

bool is_color_space_option(const EffectOption& option) {
  return working_space_index(option_value(option).view()).has_value();
}

// The colour space parameter must be a choice with at least one option, and every option's value
// must be a working space name.
bool check_color_space_parameter(const EffectParameter& parameter) {
  const ChoiceParameterKind* choice = parameter.choice();
  return choice && !choice->options.empty() &&
         std::ranges::all_of(choice->options, is_color_space_option);
}

// Returns the first parameter with this key; with lut3d_only, parameters of other value kinds are
// passed over, so the table key may also be used by a non-table parameter.
std::optional<std::size_t> find_parameter(const EffectProgram& program, std::string_view key,
                                          bool lut3d_only) {
  for (std::size_t i = 0; i < program.parameters.size(); ++i) {
    const EffectParameter& parameter = program.parameters[i];
    if (parameter.key == key &&
        (!lut3d_only || parameter.value_kind() == EffectValueKind::Lut3d))
      return i;
  }
  return std::nullopt;
}

// The working space that the colour space value selects.
Result<WorkingSpace> selected_space(const EffectParameter& parameter, const ChoiceValue& choice) {
  const ChoiceParameterKind* kind = parameter.choice();
  // A stored index past the option list counts as an unknown colour space rather than reading out
  // of range.
  if (!kind || choice.index >= kind->options.size()) return fail(kInvalidColorSpace);
  std::optional<WorkingSpace> space = working_space_index(option_value(kind->options[choice.index]).view());
  if (!space) return fail(kInvalidColorSpace);
  return *space;
}

}  // namespace

Result<std::optional<ColorLookupSlots>> resolve_color_lookup(const EffectProgram& program) {
  const EffectAuxiliary* auxiliary = program.auxiliary ? &*program.auxiliary : nullptr;
  // Checked before anything about tables, so an analysis auxiliary on a non-adjustment program
  // fails even when the program has no tables.
  if (auxiliary && std::holds_alternative<AnalysisAuxiliary>(*auxiliary) &&
      program.kind != EffectKind::Adjustment)
    return fail("Source analysis requires an adjustment");
  auto tables = std::ranges::count_if(program.parameters, [](const EffectParameter& parameter) {
    return parameter.value_kind() == EffectValueKind::Lut3d;
  });
  const auto* declaration = auxiliary ? std::get_if<Lut3dAuxiliary>(auxiliary) : nullptr;
  // Without a Lut3d declaration no parameter may hold a table; with no tables either, the program
  // simply has no colour lookup.
  if (!declaration) {
    if (tables == 0) return std::nullopt;
    return fail("Color lookup requires its auxiliary declaration");
  }
  std::optional<std::size_t> table = find_parameter(program, declaration->resource.view(), true);
  if (!table) return fail("Missing color lookup resource parameter");
  std::optional<std::size_t> color_space =
      find_parameter(program, declaration->color_space.view(), false);
  if (!color_space) return fail("Missing color lookup color space parameter");
  // Exactly one table parameter is allowed, so the one found by key is the only one.
  if (tables != 1 || !check_color_space_parameter(program.parameters[*color_space]))
    return fail("Invalid color lookup resource or color spaces");
  return ColorLookupSlots{*table, *color_space};
}

Status check_color_lookup(const EffectProgram& program, const ParameterValues& values) {
  std::optional<ColorLookupSlots> slots = TRY(resolve_color_lookup(program));
  // A program without a colour lookup accepts any values.
  if (!slots) return {};
  // The values may be fewer than the slots need, which fails here rather than indexing past the
  // end.
  if (std::max(slots->table, slots->color_space) >= values.size())
    return fail(kInvalidResourceValues);
  const auto* lookup = values[slots->table].get_if<Lut3dValue>();
  const auto* choice = values[slots->color_space].get_if<ChoiceValue>();
  if (!lookup || !choice) return fail(kInvalidResourceValues);
  WorkingSpace space = TRY(selected_space(program.parameters[slots->color_space], *choice));
  // A table parameter with no table loaded passes once its colour space is known to be valid.
  if (!lookup->table) return {};
  const Lut3d& table = *lookup->table;
  // range_mask holds one bit per working space, tested at the space's enum value: a space
  // converting to 2 needs bit 2 (value 4) set.
  bool admitted = table.samples && (table.range_mask >> static_cast<unsigned>(space) & 1) &&
                  check_lut3d_gpu_domain(table.descriptor).has_value();
  if (!admitted) return fail(kExceedsRange);
  return {};
}

bool check_color_lookup_value(const Lut3d& table) {
  // Unlike check_color_lookup this asks for no particular space: any of the low four bits of
  // range_mask is enough.
  return validate_lut3d(table.descriptor).has_value() && table.samples &&
         (table.range_mask & 0x0F) != 0 && check_lut3d_gpu_domain(table.descriptor).has_value();
}

Status validate_lut3d(const Lut3dDescriptor& descriptor) {
  if (descriptor.size < kSizeMin || descriptor.size > kSizeMax ||
      !check_title(descriptor.title.view()) || !check_domain(descriptor))
    return fail("Invalid color lookup descriptor");
  return {};
}

Status check_lut3d_gpu_domain(const Lut3dDescriptor& descriptor) {
  const auto& [minimum, maximum] = descriptor.domain;
  // Every bound of both corners is tested first, so a huge bound fails with the range message
  // before any precision test.
  for (const auto& bounds : descriptor.domain)
    for (float bound : bounds)
      if (std::fabs(bound) > kGpuRange) return fail("Color lookup domain exceeds GPU range");
  for (std::size_t channel = 0; channel < 3; ++channel) {
    double low = minimum[channel];
    double high = maximum[channel];
    // Only channels whose interval overlaps the subnormal band (-2^-126, 2^-126) are tested.
    if (!(low < kSmallestNormal && high > -kSmallestNormal)) continue;
    // reach is how far the interval goes into that band, capped at 2^-126, and step is reach as a
    // share of the interval times the number of steps: [0, 1] with 33 samples gives about 3.8e-37
    // and passes, while [-1e-38, 1e-38] gives 0.5 × 32 = 16 and fails.
    double reach = std::max(std::fabs(std::min(high, kSmallestNormal)),
                            std::fabs(std::max(low, -kSmallestNormal)));
    double step = reach / (high - low) * (static_cast<double>(descriptor.size) - 1);
    if (step > kGpuPrecision) return fail("Color lookup domain exceeds GPU precision");
  }
  return {};
}

// A linear scan over kWorkingSpaces comparing the exact name.
std::optional<WorkingSpace> working_space_index(std::string_view name) {
  for (WorkingSpace space : kWorkingSpaces)
    if (working_space_name(space) == name) return space;
  return std::nullopt;
}

}  // namespace quib
