/*
 * Holds the fixed registry of authored record kinds and checks a record against it. Each row pairs
 * a versioned type name with its allowed contexts, its field list, the fields that may be absent,
 * and a code that packs the row index with a resource flag. check_record_context finds the
 * record's "type" in the registry and checks the context. For the effect row only, it then runs
 * check_effect_record, which enforces the choice between a built-in descriptor and a private
 * program.
 */
#include "layer-core/package_records/record_kind.h"

#include <algorithm>
#include <array>
#include <limits>

namespace quib {
namespace {

using namespace std::string_view_literals;

// Every row uses this list, so no kind is restricted by context here; the private-only rule for
// effect programs lives in check_effect_record.
constexpr std::array kBothContexts{RecordContext::Package, RecordContext::Private};

constexpr std::array kCompositionFields{"size"sv, "result"sv, "color"sv, "blend"sv, "resolution"sv};
constexpr std::array kStackFields{"entries"sv};
constexpr std::array kOccurrenceFields{"content"sv,      "name"sv,      "visible"sv, "locked"sv,
                                       "alpha_locked"sv, "reference"sv, "opacity"sv, "blend"sv,
                                       "attachment"sv,   "offset"sv,    "mask"sv};
constexpr std::array kPaintSourceFields{"domain"sv, "tiles"sv, "material"sv, "base"sv,
                                        "color_mode"sv};
constexpr std::array kImageFields{"extent"sv, "interpretation"sv, "tiles"sv, "resolution"sv};
constexpr std::array kImageObjectFields{"image"sv, "affine"sv, "interpolation"sv};
constexpr std::array kVectorObjectFields{"items"sv, "next_item"sv, "slots"sv, "fallback"sv};
constexpr std::array kCoverageSourceFields{"domain"sv, "tiles"sv, "material"sv,
                                           "default_coverage"sv};
constexpr std::array kEffectFields{"builtin"sv, "version"sv, "program"sv, "values"sv, "spatial"sv};
constexpr std::array kSelectionFields{"shape"sv, "affine"sv, "inverted"sv};
constexpr std::array kGuidesFields{"rulers"sv};
constexpr std::array kOutputFields{"source"sv, "name"sv,  "context"sv,
                                   "sdr"sv,    "proof"sv, "representation"sv};
constexpr std::array kOutputOptional{"representation"sv};
constexpr std::array kRasterTileFields{"channels"sv, "depth"sv, "transfer"sv, "alpha"sv};
constexpr std::array kSelectionCoverageFields{"depth"sv, "extent"sv, "bounds"sv, "chunk"sv};
constexpr std::array kVectorItemsFields{"records"sv, "decoded_bytes"sv};
constexpr std::array kDecodedBytesFields{"decoded_bytes"sv};
constexpr std::array kPhotoMetadataFields{"kind"sv, "decoded_bytes"sv};
constexpr std::array kLut3dFields{"size"sv, "domain"sv, "title"sv, "decoded_bytes"sv};

// Sets the high byte to 1, which RecordKind::is_resource tests; object rows leave the high byte 0.
constexpr std::uint16_t kResourceKind = 0x100;
// Shared by the effect row's code and check_record_context, so the row and the test that selects
// effect checks use the same index.
constexpr std::uint8_t kEffectKindIndex = 8;

// `optional` defaults to empty; only the output row passes one.
constexpr RecordKind kind(std::string_view name, std::span<const std::string_view> fields,
                          std::uint16_t code, std::span<const std::string_view> optional = {}) {
  return RecordKind{name, kBothContexts, fields, optional, code};
}

// Codes run 0x00 to 0x12 in row order, so each row's low byte equals its position; for example the
// raster-tile row has code 0x10C and index 12.
constexpr std::array kRegistry{
    kind("quib.composition/2", kCompositionFields, 0x00),
    kind("quib.stack/1", kStackFields, 0x01),
    kind("quib.occurrence/3", kOccurrenceFields, 0x02),
    kind("quib.paint-source/2", kPaintSourceFields, 0x03),
    kind("quib.image/1", kImageFields, 0x04),
    kind("quib.image-object/1", kImageObjectFields, 0x05),
    kind("quib.vector-object/1", kVectorObjectFields, 0x06),
    kind("quib.coverage-source/2", kCoverageSourceFields, 0x07),
    kind("quib.effect/2", kEffectFields, kEffectKindIndex),
    kind("quib.selection/1", kSelectionFields, 0x09),
    kind("quib.guides/1", kGuidesFields, 0x0A),
    kind("quib.output/2", kOutputFields, 0x0B, kOutputOptional),
    kind("quib.raster-tile/1", kRasterTileFields, kResourceKind | 0x0C),
    kind("quib.selection-coverage/1", kSelectionCoverageFields, kResourceKind | 0x0D),
    kind("quib.vector-items/1", kVectorItemsFields, kResourceKind | 0x0E),
    kind("quib.icc/1", kDecodedBytesFields, kResourceKind | 0x0F),
    kind("quib.wgsl/1", kDecodedBytesFields, kResourceKind | 0x10),
    kind("quib.photo-metadata/1", kPhotoMetadataFields, kResourceKind | 0x11),
    kind("quib.lut3d/1", kLut3dFields, kResourceKind | 0x12),
};

constexpr char kEffectDescriptorChoice[] =
    "Effect requires one built-in descriptor or private program";

// Accepts only the Unsigned number form in 1..4294967295; any other form fails, and so do 0 and
// 4294967296.
bool is_valid_builtin_version(const PackageJson& version) {
  const JsonNumber* number = version.if_number();
  return number != nullptr && number->form() == JsonNumber::Form::Unsigned &&
         number->as_unsigned() >= 1 &&
         number->as_unsigned() <= std::numeric_limits<std::uint32_t>::max();
}

Status check_effect_record(const PackageJson& record, RecordContext context) {
  // Data and keyed values are checked before the descriptor, so a record with neither a valid
  // descriptor nor values reports the data or values failure first.
  const PackageJson* data = record.find("data");
  if (data == nullptr || data->if_object() == nullptr) return fail("Expected effect data");
  const PackageJson* values = data->find("values");
  if (values == nullptr || values->if_object() == nullptr)
    return fail("Expected keyed effect values");
  const PackageJson* builtin = data->find("builtin");
  const PackageJson* version = data->find("version");
  const PackageJson* program = data->find("program");
  if (builtin != nullptr) {
    // A built-in descriptor that also has a program, or that has no version, counts as the
    // ambiguous case.
    if (program != nullptr || version == nullptr) return fail(kEffectDescriptorChoice);
    const std::string* identity = builtin->if_string();
    if (identity == nullptr || identity->empty()) return fail("Invalid built-in effect identity");
    if (!is_valid_builtin_version(*version)) return fail("Invalid built-in effect version");
    return {};
  }
  // Without "builtin", a program must be present and "version" absent; for example data holding
  // only "values" fails here.
  if (program == nullptr || version != nullptr) return fail(kEffectDescriptorChoice);
  if (program->if_object() == nullptr) return fail("Expected private effect program");
  // The context is checked last, so a private program in a package record fails only after its
  // shape has passed.
  return check_custom_effect_context(context);
}

}  // namespace

std::span<const RecordKind> record_kinds() { return kRegistry; }

const RecordKind* find_record_kind(std::string_view name) {
  // Linear scan projected on the name; rows are compared in registry order.
  auto found = std::ranges::find(kRegistry, name, &RecordKind::name);
  return found == kRegistry.end() ? nullptr : &*found;
}

Status check_record_context(const PackageJson& record, RecordContext context) {
  const PackageJson* type = record.find("type");
  const std::string* name = type == nullptr ? nullptr : type->if_string();
  // A missing type, a non-string type and an unregistered name all end in the same unknown-type
  // failure.
  const RecordKind* kind = name == nullptr ? nullptr : find_record_kind(*name);
  if (kind == nullptr) return fail("Unknown authored record type");
  if (std::ranges::find(kind->contexts, context) == kind->contexts.end())
    return fail("Unsupported authored record context");
  // Only the effect row gets content checks; every other kind passes once its context is allowed.
  if (kind->index() != kEffectKindIndex) return {};
  return check_effect_record(record, context);
}

Status check_custom_effect_context(RecordContext context) {
  if (context == RecordContext::Package) return fail("Custom effects require private context");
  return {};
}

PackageJson reference_object(const AuthoredIdentity& identity) {
  PackageJson reference = PackageJson::object();
  reference.insert("ref", PackageJson::text(identity.hex()));
  return reference;
}

}  // namespace quib
