#include "layer-photo/photo/heif/hevc/hevc_parameter_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-photo/photo/heif/hevc/hevc_item_units.h"
#include "tests/layer-photo/photo/heif/hevc/hevc_item_streams.h"
#include "tests/support/case_row.h"

namespace quib::hevc_parameter_sets_test {
namespace {

using test::Bytes;

// What the decoder reads of a unit.
struct UnitView {
  std::uint8_t nal_unit_type = 0;
  std::uint8_t nuh_layer_id = 0;
  std::uint8_t temporal_id = 0;
  Bytes payload;
  std::vector<std::uint32_t> emulation_prevention_positions;

  bool operator==(const UnitView&) const = default;
};

void add_views(std::span<const hevc::NalUnit> units, std::vector<UnitView>& views) {
  for (const hevc::NalUnit& unit : units)
    views.push_back({unit.nal_unit_type, unit.nuh_layer_id, unit.temporal_id,
                     Bytes(unit.payload().begin(), unit.payload().end()), unit.emulation_prevention_positions});
}

Bytes annexb(const std::vector<Bytes>& units) {
  Bytes stream;
  for (const Bytes& unit : units) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit.begin(), unit.end());
  }
  return stream;
}

std::vector<Bytes> joined(std::vector<Bytes> first, const std::vector<Bytes>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The prepared units and then the payload's stream split alone are what the item's whole stream
// split gives: each parameter set loses its trailing zero bytes when a payload unit follows it,
// keeps them when it ends the stream, and loses its emulation_prevention_three_bytes either way.
TEST(HevcParameterSets, AreTheUnitsTheWholeStreamGivesAheadOfThePayload) {
  // VPS units, so that the record keeps their order.
  const Bytes plain = {0x40, 0x01, 0x0C, 0x01};
  const Bytes trailing_zeros = {0x40, 0x01, 0x0C, 0x80, 0, 0, 0};
  const Bytes escaped = {0x40, 0x01, 0, 0, 3, 1, 0, 0, 3, 0, 0, 0};
  const std::vector<Bytes> fixture_sets = [] {
    std::vector<Bytes> sets;
    for (const Bytes& unit : test::annexb_units(test::hevc_fixture("filters_qp51_chroma_12")))
      if (test::is_parameter_set_unit(unit)) sets.push_back(unit);
    return sets;
  }();
  const Bytes slice = {0x26, 0x01, 0xAF, 0, 0, 3, 2, 0};
  struct Case {
    std::vector<Bytes> parameter_sets;
    std::vector<Bytes> payload;
  };
  const std::vector<Case> cases = {
      {{}, {slice}},
      {{plain}, {}},
      {fixture_sets, {slice}},
      {fixture_sets, {}},
      {{trailing_zeros}, {slice}},
      {{trailing_zeros}, {}},
      {{escaped, plain, trailing_zeros}, {slice, slice}},
      {{plain, escaped}, {}},
      {{plain, trailing_zeros, escaped}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    const Bytes record = test::hvcc_record(4, c.parameter_sets);
    const Result<HevcParameterSets> sets = HevcParameterSets::prepare(record);
    ASSERT_TRUE(sets.has_value()) << sets.error();
    const Bytes payload_stream = annexb(c.payload);
    const std::vector<hevc::NalUnit> payload_units = hevc::split_annexb(payload_stream);
    std::vector<UnitView> prepared;
    for (const std::span<const hevc::NalUnit> run : sets->units_before(payload_units.size())) add_views(run, prepared);
    add_views(payload_units, prepared);
    const Bytes whole_stream = annexb(joined(c.parameter_sets, c.payload));
    std::vector<UnitView> whole;
    add_views(hevc::split_annexb(whole_stream), whole);
    EXPECT_TRUE(prepared == whole);
    EXPECT_EQ(prepared.size(), c.parameter_sets.size() + c.payload.size());
  }
}

// A record is prepared once where it lies; one of the same bytes elsewhere is another record,
// and a record that fails fails again with the same text.
TEST(HevcParameterSetCache, PreparesEachRecordOnceAndRepeatsItsError) {
  const Bytes record = test::hvcc_record(4, {{0x40, 0x01, 0x0C, 0x01}});
  const Bytes same_bytes = record;
  const Bytes faulty = test::hvcc_record(4, {{0x40, 0x09}});
  HevcParameterSetCache cache;
  const HevcParameterSets* first = cache.parameter_sets(record).value();
  EXPECT_EQ(cache.parameter_sets(record).value(), first);
  EXPECT_NE(cache.parameter_sets(same_bytes).value(), first);
  EXPECT_EQ(cache.parameter_sets(faulty).error(), kMultiLayerHevcUnsupported);
  EXPECT_EQ(cache.parameter_sets(faulty).error(), kMultiLayerHevcUnsupported);
}

}  // namespace
}  // namespace quib::hevc_parameter_sets_test
