/*
 * Walks a profile's tag table and checks the device-to-connection lookup tables ('A2B0' to 'A2B2')
 * and float pipelines ('D2B0' to 'D2B3') before the engine reads them. 'mft1', 'mft2' and 'mAB '
 * tables are checked for grid size and for grid data lying within the profile. 'mpet' pipelines go
 * to check_multi_process_elements. Unreadable fields, other types and channel counts outside the
 * engine's range are passed over and left to the engine.
 */
#include "layer-photo/icc/icc_source_tables.h"

#include <algorithm>
#include <array>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-photo/icc/icc_engine_parse.h"
#include "layer-photo/icc/icc_multi_process_elements.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::array<std::uint32_t, 3> kDeviceToConnectionTables = {
    icc_signature("A2B0"), icc_signature("A2B1"), icc_signature("A2B2")};
constexpr std::array<std::uint32_t, 4> kDeviceToConnectionPipelines = {
    icc_signature("D2B0"), icc_signature("D2B1"), icc_signature("D2B2"), icc_signature("D2B3")};

// The engine takes 'mft1' and 'mft2' tables of at most 16 channels, 'mAB ' tables of fewer,
// and 'mft2' curves of at most 32767 entries.
constexpr std::uint64_t kEngineTableCurveEntries = 0x7FFF;
// Where the data of each table kind begins, after its header.
constexpr std::uint64_t kLut8GridStart = 48;
// 'mft1' input tables hold 256 one-byte entries per input, so with 3 inputs the grid starts at the
// tag plus 48 + 768 = 816.
constexpr std::uint64_t kLut8CurveEntries = 256;
// This follows the two 16-bit curve-entry counts at 48 and 50. With 3 inputs of 256 two-byte
// entries, the grid starts at 52 + 1536 = 1588.
constexpr std::uint64_t kLut16GridStart = 52;
// Sixteen grid sides, a precision byte and padding come before the grid data.
constexpr std::uint64_t kGridHeaderSize = 20;

Status refused() { return fail(kInvalidIccProfile); }

bool takes_channels(std::uint64_t channels, std::uint64_t limit) { return channels != 0 && channels <= limit; }

// A grid of `entries` whose data, of `bytes_per_entry` each, starts at `start`.
Status check_grid(IccBytes profile, std::uint64_t entries, std::uint64_t start, std::uint64_t bytes_per_entry) {
  if (entries == 0) return {};
  // Checked before the multiplication below, so entries * bytes_per_entry (at most 2 bytes each)
  // cannot overflow.
  if (entries > kIccEngineLookupTableLimit) return refused();
  if (saturating_add(start, entries * bytes_per_entry) > profile.size()) return refused();
  return {};
}

// 'mft1' and 'mft2': input curves, then the grid of one size for every input.
Status check_lut8_or_16(IccBytes profile, std::uint64_t tag, bool sixteen_bit) {
  const auto inputs = icc_field(profile, tag + 8, 1), outputs = icc_field(profile, tag + 9, 1);
  const auto points = icc_field(profile, tag + 10, 1);
  // A grid of one point per side is passed over and left to the engine.
  if (!inputs || !outputs || !points || *points == 1) return {};
  if (!takes_channels(*inputs, kIccEngineChannelLimit) || !takes_channels(*outputs, kIccEngineChannelLimit)) return {};
  const std::uint64_t entries = saturating_mul(uniform_grid_entries(*points, *inputs), *outputs);
  if (!sixteen_bit) return check_grid(profile, entries, tag + kLut8GridStart + *inputs * kLut8CurveEntries, 1);
  const auto input_entries = icc_field(profile, tag + 48, 2), output_entries = icc_field(profile, tag + 50, 2);
  if (!input_entries || !output_entries) return {};
  // Curve entry counts over the engine's limit are left to the engine.
  if (*input_entries > kEngineTableCurveEntries || *output_entries > kEngineTableCurveEntries) return {};
  return check_grid(profile, entries, tag + kLut16GridStart + 2 * *inputs * *input_entries, 2);
}

// 'mAB ': the grid lies at its offset from the tag's start, which the engine adds in 32 bits.
Status check_lut_a_to_b(IccBytes profile, std::uint64_t tag) {
  const auto inputs = icc_field(profile, tag + 8, 1), outputs = icc_field(profile, tag + 9, 1);
  const auto offset = icc_field(profile, tag + 24, 4);
  // A zero offset means the table has no grid.
  if (!inputs || !outputs || !offset || *offset == 0) return {};
  if (!takes_channels(*inputs, kIccEngineChannelLimit - 1) || !takes_channels(*outputs, kIccEngineChannelLimit - 1)) return {};
  // Truncated to 32 bits as the engine's addition wraps: a tag at 0x100 with offset 0xFFFFFF00
  // puts the grid at 0.
  const std::uint64_t grid = static_cast<std::uint32_t>(tag + *offset);
  const auto sides = icc_bytes_at(profile, grid, kIccGridSides);
  const auto precision = icc_field(profile, grid + kIccGridSides, 1);
  if (!sides || !precision || std::ranges::find(*sides, 1) != sides->end() || *inputs > kIccEngineGridInputLimit) return {};
  const std::uint64_t entries = saturating_mul(grid_entries(sides->first(*inputs)), *outputs);
  // Precision 1 gives one byte per entry; any other value is checked as two.
  return check_grid(profile, entries, grid + kGridHeaderSize, *precision == 1 ? 1 : 2);
}

Status check_table(IccBytes profile, std::uint64_t tag) {
  const auto type = icc_field(profile, tag, 4);
  if (type == icc_signature("mft1")) return check_lut8_or_16(profile, tag, false);
  if (type == icc_signature("mft2")) return check_lut8_or_16(profile, tag, true);
  if (type == icc_signature("mAB ")) return check_lut_a_to_b(profile, tag);
  return {};
}

template <std::size_t n>
bool is_one_of(const std::array<std::uint32_t, n>& signatures, std::uint64_t signature) {
  return std::ranges::find(signatures, signature) != signatures.end();
}

Status check_pipeline(IccBytes tag) {
  if (icc_field(tag, 0, 4) != icc_signature("mpet")) return {};
  return check_multi_process_elements(tag);
}

}  // namespace

Status check_source_tables(IccBytes profile) {
  const auto count = icc_tag_count(profile);
  for (std::uint64_t i = 0; count && i < *count; ++i) {
    const std::optional<IccTagEntry> entry = icc_tag_entry(profile, i);
    if (!entry) break;
    // The table is checked against the whole profile from its offset, not limited to the tag's
    // declared size.
    if (is_one_of(kDeviceToConnectionTables, entry->signature)) TRY(check_table(profile, entry->offset));
    if (is_one_of(kDeviceToConnectionPipelines, entry->signature)) {
      const std::optional<IccBytes> tag = icc_bytes_at(profile, entry->offset, entry->size);
      // Pipelines are checked within the tag's own bytes; a tag whose bytes cannot be taken is
      // skipped.
      if (tag) TRY(check_pipeline(*tag));
    }
  }
  return {};
}

}  // namespace quib
