#include "layer-photo/icc/icc_engine_parse.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-photo/icc/icc_source_tables.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

using Refusal = std::optional<std::string_view>;

// The structures below are read only as far as they lie inside their tag; what is not
// there is left for the engine to refuse.
Refusal check_curve_entries(std::optional<std::uint64_t> entries) {
  if (entries && *entries > kIccEngineCurveEntryLimit) return kCurveLutTooLarge;
  return std::nullopt;
}

Refusal check_grid_entries(std::uint64_t grid_entries, std::uint64_t outputs) {
  if (saturating_mul(grid_entries, outputs) > kIccEngineLookupTableLimit) return kInvalidIccProfile;
  return std::nullopt;
}

// 'mft1' and 'mft2': one grid size for every input; 'mft2' also gives its table lengths.
Refusal check_lut8_or_16(IccBytes tag, bool sixteen_bit) {
  const auto inputs = icc_field(tag, 8, 1), outputs = icc_field(tag, 9, 1), points = icc_field(tag, 10, 1);
  if (!inputs || !outputs || !points) return std::nullopt;
  if (sixteen_bit) {
    if (Refusal refusal = check_curve_entries(icc_field(tag, 48, 2))) return refusal;
    if (Refusal refusal = check_curve_entries(icc_field(tag, 50, 2))) return refusal;
  }
  return check_grid_entries(uniform_grid_entries(*points, *inputs), *outputs);
}

// One element of a curve run, read from the whole profile: a curve or parametric curve
// after which the run goes on at `next`, a curve of more entries than the engine takes,
// or anything else, which ends the run.
struct RunElement {
  enum class Kind : std::uint8_t { Curve, LongCurve, End } kind = Kind::End;
  std::uint64_t next = 0;
};

// Each element is padded to four bytes.
RunElement run_element(IccBytes profile, std::uint64_t position) {
  constexpr std::array<std::uint64_t, 5> kParameterCounts = {1, 3, 4, 5, 7};
  const auto type = icc_field(profile, position, 4);
  std::uint64_t length = 0;
  if (type == icc_signature("curv")) {
    const auto entries = icc_field(profile, position + 8, 4);
    if (!entries) return {};
    if (check_curve_entries(entries)) return {RunElement::Kind::LongCurve};
    length = 12 + 2 * *entries;
  } else if (type == icc_signature("para")) {
    const auto function = icc_field(profile, position + 8, 2);
    if (!function || *function >= kParameterCounts.size()) return {};
    length = 12 + 4 * kParameterCounts[*function];
  } else {
    return {};
  }
  return {RunElement::Kind::Curve, position + (length + 3) / 4 * 4};
}

// Where a walk along curve elements leads: to a long curve after `steps` more elements,
// whose entry count ends at `curve_end`, or (kNever) to the end of the run first or not
// within the 254 elements that a run of at most 255 can reach.
struct RunReach {
  static constexpr std::uint64_t kNever = 255;
  std::uint64_t steps = kNever;
  std::uint64_t curve_end = 0;

  RunReach before(std::uint64_t elements) const {
    if (steps + elements >= kNever) return {};
    return {steps + elements, curve_end};
  }
};

// Curve runs walked over the whole profile, each curve element remembering where it leads,
// so that runs sharing their elements (many tags may point into the same bytes) are walked
// once. A run's own end only cuts the walk short: it meets the long curve when that curve's
// entry count lies inside the run's tag, since every element before it ends earlier.
class CurveRunWalks {
 public:
  explicit CurveRunWalks(IccBytes profile) : profile_(profile) {}

  bool meets_long_curve(std::uint64_t start, std::uint64_t count, std::uint64_t end) {
    const RunReach reach = reach_from(start);
    return reach.steps < count && reach.curve_end <= end;
  }

 private:
  // Where a walk leads, stored in 32 bits (profiles are smaller than 2^24 bytes); steps 0
  // marks an element not walked yet, since a remembered element is itself a step.
  struct Link {
    std::uint32_t curve_end : 24;
    std::uint32_t steps : 8;
  };

  RunReach reach_from(std::uint64_t start) {
    std::uint64_t taken = 0;
    const RunReach end = walk_to_known(start, taken);
    std::uint64_t position = start;
    for (std::uint64_t passed = 0; passed < taken; ++passed) {
      const RunReach here = end.before(taken - passed);
      link_of(position) = {static_cast<std::uint32_t>(here.curve_end), static_cast<std::uint32_t>(here.steps)};
      position = run_element(profile_, position).next;
    }
    return end.before(taken);
  }

  // Follows the run to a long curve, to its end or to an element walked before; `taken`
  // counts the curve elements passed on the way.
  RunReach walk_to_known(std::uint64_t position, std::uint64_t& taken) {
    for (;; ++taken) {
      const RunElement element = run_element(profile_, position);
      if (element.kind == RunElement::Kind::LongCurve) return {0, position + 12};
      if (element.kind == RunElement::Kind::End) return {};
      if (const Link link = link_of(position); link.steps != 0) return {link.steps, link.curve_end};
      position = element.next;
    }
  }

  // Two element signatures never start within four bytes of each other, so each four-byte
  // block of the profile holds at most one curve element.
  Link& link_of(std::uint64_t position) {
    if (links_.empty()) links_.resize((profile_.size() + 3) / 4, Link{0, 0});
    return links_[position / 4];
  }

  IccBytes profile_;
  std::vector<Link> links_;
};

// A run of at most 255 'curv' and 'para' elements from `offset` in the tag, which lies at
// `tag_start` in the profile.
Refusal check_curve_run(IccBytes tag, std::uint64_t tag_start, std::optional<std::uint64_t> offset, std::uint64_t count,
                        CurveRunWalks& runs) {
  if (!offset || *offset == 0) return std::nullopt;
  if (runs.meets_long_curve(tag_start + *offset, count, tag_start + tag.size())) return kCurveLutTooLarge;
  return std::nullopt;
}

// 'mAB ' and 'mBA ': per-input grid sizes and three runs of curves.
Refusal check_lut_ab(IccBytes tag, std::uint64_t tag_start, bool a_to_b, CurveRunWalks& runs) {
  const auto inputs = icc_field(tag, 8, 1), outputs = icc_field(tag, 9, 1);
  if (!inputs || !outputs) return std::nullopt;
  const std::uint64_t b_count = a_to_b ? *outputs : *inputs;
  const std::uint64_t a_count = a_to_b ? *inputs : *outputs;
  if (Refusal refusal = check_curve_run(tag, tag_start, icc_field(tag, 12, 4), b_count, runs)) return refusal;
  if (Refusal refusal = check_curve_run(tag, tag_start, icc_field(tag, 20, 4), b_count, runs)) return refusal;
  if (Refusal refusal = check_curve_run(tag, tag_start, icc_field(tag, 28, 4), a_count, runs)) return refusal;
  const auto grid_offset = icc_field(tag, 24, 4);
  if (!grid_offset || *grid_offset == 0 || *inputs > 16) return std::nullopt;
  const std::optional<IccBytes> points = icc_bytes_at(tag, *grid_offset, static_cast<std::size_t>(*inputs));
  if (!points) return std::nullopt;
  return check_grid_entries(grid_entries(*points), *outputs);
}

// The tag of `size` bytes at `offset` in the profile.
Refusal check_tag(IccBytes profile, std::uint64_t offset, std::uint64_t size, CurveRunWalks& runs) {
  const IccBytes tag = profile.subspan(offset, size);
  const auto type = icc_field(tag, 0, 4);
  if (type == icc_signature("curv")) return check_curve_entries(icc_field(tag, 8, 4));
  if (type == icc_signature("mft1")) return check_lut8_or_16(tag, false);
  if (type == icc_signature("mft2")) return check_lut8_or_16(tag, true);
  if (type == icc_signature("mAB ")) return check_lut_ab(tag, offset, true, runs);
  if (type == icc_signature("mBA ")) return check_lut_ab(tag, offset, false, runs);
  return std::nullopt;
}

Refusal check_structure_limits(IccBytes bytes) {
  const auto count = icc_tag_count(bytes);
  if (!count) return std::nullopt;
  CurveRunWalks runs(bytes);
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::optional<IccTagEntry> entry = icc_tag_entry(bytes, i);
    if (!entry) break;
    if (entry->offset > bytes.size() || bytes.size() - entry->offset < entry->size) continue;
    if (Refusal refusal = check_tag(bytes, entry->offset, entry->size, runs)) return refusal;
  }
  return std::nullopt;
}

}  // namespace

Result<IccProfile> icc_parse_profile(const SharedBytes& bytes) {
  if (bytes->size() >= kIccEngineProfileSizeLimit)
    return fail(std::string(kIccEngineFailurePrefix) + kInvalidIccProfile);
  if (Refusal refusal = check_structure_limits(*bytes))
    return fail(std::string(kIccEngineFailurePrefix) + std::string(*refusal));
  IccProfile profile = TRY(IccProfile::open(bytes));
  // The engine has read the tag table, so it holds few tags; the tables the engine may read
  // for a transform are checked now, as it would read them.
  if (Status tables = check_source_tables(*bytes); !tables)
    return fail(std::string(kIccEngineFailurePrefix) + tables.error());
  return profile;
}

}  // namespace quib
