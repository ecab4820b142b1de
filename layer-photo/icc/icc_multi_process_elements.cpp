#include "layer-photo/icc/icc_multi_process_elements.h"

#include <algorithm>
#include <array>
#include <vector>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-photo/icc/icc_engine_parse.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// The parameters of the three formula segments: (aX + b)^g + c, a log and an exponential.
constexpr std::array<std::size_t, 3> kFormulaParameters = {4, 5, 5};
constexpr std::size_t kFloatSize = 4;

// Whether the engine reads on after an element or segment, or stops reading the tag there
// (and refuses it).
enum class Next : std::uint8_t { ReadOn, EngineStops };

// The engine takes pipelines of 1 to 15 channels.
bool is_channel_count(std::uint16_t channels) { return channels != 0 && channels < kIccEngineChannelLimit; }

// A position table of `count` entries at the reader: the offsets, each entry's size unread
// as the engine leaves it unread.
Result<std::vector<std::uint32_t>> position_table(ByteReader& table, std::uint32_t count) {
  std::vector<std::uint32_t> offsets;
  offsets.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    offsets.push_back(TRY(table.u32_be()));
    TRY(table.skip(4));
  }
  return offsets;
}

// The walk over one tag, with what its entries add up to. Every read is inside the tag: a
// read past its end fails with "Invalid ICC profile".
class PipelineWalk {
 public:
  explicit PipelineWalk(IccBytes tag) : tag_(tag, kInvalidIccProfile) {}

  Status walk() {
    ByteReader header = TRY(tag_.at(8));
    const std::uint16_t inputs = TRY(header.u16_be());
    const std::uint16_t outputs = TRY(header.u16_be());
    if (!is_channel_count(inputs) || !is_channel_count(outputs)) return {};
    const std::uint32_t count = TRY(header.u32_be());
    if (count > kPipelineElementLimit) return fail(kInvalidIccProfile);
    for (std::uint32_t offset : TRY(position_table(header, count)))
      if (TRY(element(offset)) == Next::EngineStops) break;
    return {};
  }

 private:
  Result<Next> element(std::uint64_t start) {
    ByteReader at = TRY(tag_.at(start));
    const std::uint32_t type = TRY(at.u32_be());
    TRY(at.skip(4));
    switch (type) {
      case icc_signature("bACS"):
      case icc_signature("eACS"): return Next::ReadOn;
      case icc_signature("cvst"): return curve_set(start, at);
      case icc_signature("matf"): return matrix(at);
      case icc_signature("clut"): return grid(at);
      default: return Next::EngineStops;
    }
  }

  // The curves' offsets count from the element's start.
  Result<Next> curve_set(std::uint64_t start, ByteReader& at) {
    const std::uint16_t inputs = TRY(at.u16_be());
    const std::uint16_t outputs = TRY(at.u16_be());
    if (inputs != outputs || inputs == 0) return Next::EngineStops;
    curves_ += inputs;
    if (curves_ > kPipelineCurveLimit) return fail(kCurveLutTooLarge);
    for (std::uint32_t offset : TRY(position_table(at, inputs)))
      if (TRY(segmented_curve(start + offset)) == Next::EngineStops) return Next::EngineStops;
    return Next::ReadOn;
  }

  Result<Next> segmented_curve(std::uint64_t start) {
    ByteReader at = TRY(tag_.at(start));
    if (TRY(at.u32_be()) != icc_signature("curf")) return Next::EngineStops;
    TRY(at.skip(4));
    const std::uint16_t segments = TRY(at.u16_be());
    TRY(at.skip(2));
    if (segments == 0) return Next::EngineStops;
    segments_ += segments;
    if (segments_ > kPipelineCurveSegmentLimit) return fail(kCurveLutTooLarge);
    TRY(at.skip(kFloatSize * (segments - 1u)));  // the breakpoints
    std::uint64_t curve_points = 0;
    for (std::uint16_t i = 0; i < segments; ++i)
      if (TRY(segment(at, curve_points)) == Next::EngineStops) return Next::EngineStops;
    return Next::ReadOn;
  }

  Result<Next> segment(ByteReader& at, std::uint64_t& curve_points) {
    const std::uint32_t type = TRY(at.u32_be());
    TRY(at.skip(4));
    if (type == icc_signature("parf")) {
      const std::uint16_t function = TRY(at.u16_be());
      TRY(at.skip(2));
      if (function >= kFormulaParameters.size()) return Next::EngineStops;
      TRY(at.skip(kFloatSize * kFormulaParameters[function]));
      return Next::ReadOn;
    }
    if (type != icc_signature("samf")) return Next::EngineStops;
    const std::uint32_t points = TRY(at.u32_be());
    curve_points += points;
    sampled_points_ += points;
    if (curve_points > kIccEngineCurveEntryLimit || sampled_points_ > kPipelineSampledPointLimit)
      return fail(kCurveLutTooLarge);
    TRY(at.skip(kFloatSize * points));
    return Next::ReadOn;
  }

  Result<Next> matrix(ByteReader& at) {
    const std::uint16_t inputs = TRY(at.u16_be());
    const std::uint16_t outputs = TRY(at.u16_be());
    if (inputs >= kIccEngineChannelLimit || outputs >= kIccEngineChannelLimit) return Next::EngineStops;
    TRY(at.skip(kFloatSize * (std::size_t{inputs} * outputs + outputs)));
    return Next::ReadOn;
  }

  // The engine allocates the grid before it reads its data.
  Result<Next> grid(ByteReader& at) {
    const std::uint16_t inputs = TRY(at.u16_be());
    const std::uint16_t outputs = TRY(at.u16_be());
    if (inputs == 0 || outputs == 0) return Next::EngineStops;
    const IccBytes sides = TRY(at.take(kIccGridSides)).first(std::min<std::size_t>(inputs, kIccEngineGridInputLimit));
    if (std::ranges::find(sides, 1) != sides.end() || inputs > kIccEngineGridInputLimit) return Next::EngineStops;
    const std::uint64_t entries = saturating_mul(grid_entries(sides), std::uint64_t{outputs});
    if (entries == 0) return Next::EngineStops;
    grid_entries_ = saturating_add(grid_entries_, entries);
    if (grid_entries_ > kIccEngineLookupTableLimit) return fail(kInvalidIccProfile);
    TRY(at.skip(kFloatSize * entries));
    return Next::ReadOn;
  }

  ByteReader tag_;
  std::uint64_t curves_ = 0;
  std::uint64_t segments_ = 0;
  std::uint64_t sampled_points_ = 0;
  std::uint64_t grid_entries_ = 0;
};

}  // namespace

Status check_multi_process_elements(IccBytes tag) { return PipelineWalk(tag).walk(); }

}  // namespace quib
