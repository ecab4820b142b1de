#include "layer-photo/icc/icc_engine_parse.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::string_view kCurveTooLarge = "Curve Lut is too large";

constexpr std::uint32_t signature(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
         std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint8_t(text[3]);
}

using Refusal = std::optional<std::string_view>;
using Bytes = std::span<const std::uint8_t>;

// The structures below are read only as far as they lie inside their tag; what is not
// there is left for the engine to refuse. A field is the big-endian number of `width`
// bytes (1, 2 or 4) at the offset.
std::optional<std::uint64_t> field(Bytes tag, std::uint64_t offset, std::size_t width) {
  Result<ByteReader> at = ByteReader(tag).at(offset);
  if (!at) return std::nullopt;
  Result<Bytes> bytes = at->take(width);
  if (!bytes) return std::nullopt;
  std::uint64_t value = 0;
  for (std::uint8_t byte : *bytes) value = value << 8 | byte;
  return value;
}

Refusal check_curve_entries(std::optional<std::uint64_t> entries) {
  if (entries && *entries > kIccEngineCurveEntryLimit) return kCurveTooLarge;
  return std::nullopt;
}

Refusal check_grid_entries(std::uint64_t grid_entries, std::uint64_t outputs) {
  if (saturating_mul(grid_entries, outputs) > kIccEngineLookupTableLimit) return kInvalidIccProfile;
  return std::nullopt;
}

std::uint64_t uniform_grid_entries(std::uint64_t points, std::uint64_t inputs) {
  std::uint64_t entries = 1;
  for (std::uint64_t i = 0; i < inputs; ++i) entries = saturating_mul(entries, points);
  return entries;
}

// 'mft1' and 'mft2': one grid size for every input; 'mft2' also gives its table lengths.
Refusal check_lut8_or_16(Bytes tag, bool sixteen_bit) {
  const auto inputs = field(tag, 8, 1), outputs = field(tag, 9, 1), points = field(tag, 10, 1);
  if (!inputs || !outputs || !points) return std::nullopt;
  if (sixteen_bit) {
    if (Refusal refusal = check_curve_entries(field(tag, 48, 2))) return refusal;
    if (Refusal refusal = check_curve_entries(field(tag, 50, 2))) return refusal;
  }
  return check_grid_entries(uniform_grid_entries(*points, *inputs), *outputs);
}

// A run of 'curv' and 'para' elements, each padded to four bytes.
Refusal check_curve_run(Bytes tag, std::optional<std::uint64_t> offset, std::uint64_t count) {
  if (!offset || *offset == 0) return std::nullopt;
  std::uint64_t position = *offset;
  constexpr std::array<std::uint64_t, 5> kParameterCounts = {1, 3, 4, 5, 7};
  for (std::uint64_t i = 0; i < count && position < tag.size(); ++i) {
    const auto type = field(tag, position, 4);
    std::uint64_t length = 0;
    if (type == signature("curv")) {
      const auto entries = field(tag, position + 8, 4);
      if (Refusal refusal = check_curve_entries(entries)) return refusal;
      if (!entries) return std::nullopt;
      length = 12 + 2 * *entries;
    } else if (type == signature("para")) {
      const auto function = field(tag, position + 8, 2);
      if (!function || *function >= kParameterCounts.size()) return std::nullopt;
      length = 12 + 4 * kParameterCounts[*function];
    } else {
      return std::nullopt;
    }
    position += (length + 3) / 4 * 4;
  }
  return std::nullopt;
}

// 'mAB ' and 'mBA ': per-input grid sizes and three runs of curves.
Refusal check_lut_ab(Bytes tag, bool a_to_b) {
  const auto inputs = field(tag, 8, 1), outputs = field(tag, 9, 1);
  if (!inputs || !outputs) return std::nullopt;
  const std::uint64_t b_count = a_to_b ? *outputs : *inputs;
  const std::uint64_t a_count = a_to_b ? *inputs : *outputs;
  if (Refusal refusal = check_curve_run(tag, field(tag, 12, 4), b_count)) return refusal;
  if (Refusal refusal = check_curve_run(tag, field(tag, 20, 4), b_count)) return refusal;
  if (Refusal refusal = check_curve_run(tag, field(tag, 28, 4), a_count)) return refusal;
  const auto grid_offset = field(tag, 24, 4);
  if (!grid_offset || *grid_offset == 0 || *inputs > 16) return std::nullopt;
  std::uint64_t grid_entries = 1;
  for (std::uint64_t i = 0; i < *inputs; ++i) {
    const auto points = field(tag, *grid_offset + i, 1);
    if (!points) return std::nullopt;
    grid_entries = saturating_mul(grid_entries, *points);
  }
  return check_grid_entries(grid_entries, *outputs);
}

Refusal check_tag(Bytes tag) {
  const auto type = field(tag, 0, 4);
  if (type == signature("curv")) return check_curve_entries(field(tag, 8, 4));
  if (type == signature("mft1")) return check_lut8_or_16(tag, false);
  if (type == signature("mft2")) return check_lut8_or_16(tag, true);
  if (type == signature("mAB ")) return check_lut_ab(tag, true);
  if (type == signature("mBA ")) return check_lut_ab(tag, false);
  return std::nullopt;
}

Refusal check_structure_limits(Bytes bytes) {
  const auto count = field(bytes, kIccTagTableOffset, 4);
  if (!count) return std::nullopt;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t entry = kIccTagTableOffset + 4 + kIccTagEntrySize * i;
    const auto offset = field(bytes, entry + 4, 4), size = field(bytes, entry + 8, 4);
    if (!offset || !size) break;
    if (*offset > bytes.size() || bytes.size() - *offset < *size) continue;
    if (Refusal refusal = check_tag(bytes.subspan(*offset, *size))) return refusal;
  }
  return std::nullopt;
}

}  // namespace

Result<IccProfile> icc_parse_profile(const SharedBytes& bytes) {
  if (bytes->size() >= kIccEngineProfileSizeLimit)
    return fail(std::string(kIccEngineFailurePrefix) + kInvalidIccProfile);
  if (Refusal refusal = check_structure_limits(*bytes))
    return fail(std::string(kIccEngineFailurePrefix) + std::string(*refusal));
  return IccProfile::open(bytes);
}

}  // namespace quib
