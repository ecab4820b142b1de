/*
 * Builds parameter sets and slice headers from field records and runs them through the decoder's
 * parsers, so tests can work with field changes instead of raw bits. A parse failure is recorded
 * as a non-fatal gtest failure carrying the error text. The parsed_* helpers then return a
 * default-constructed structure so that the test keeps running after the failure.
 */
#include "tests/hevc_decoder/support/parse_helpers.h"

#include <gtest/gtest.h>

namespace quib::hevc::test {

SpsFields sps_with(const std::function<void(SpsFields&)>& change) {
  SpsFields fields;
  // The change applies to a default record, so it only needs to set the fields the test is about.
  change(fields);
  return fields;
}

PpsFields pps_with(const std::function<void(PpsFields&)>& change) {
  PpsFields fields;
  change(fields);
  return fields;
}

Sps parsed_sps(const SpsFields& fields) {
  auto sps = parse_sps(build_sps(fields));
  EXPECT_TRUE(sps.has_value()) << outcome(sps);
  // When parsing fails, the EXPECT above has already recorded the error, and an empty Sps lets the
  // caller go on.
  return sps.value_or(Sps{});
}

Pps parsed_pps(const PpsFields& fields) {
  auto pps = parse_pps(build_pps(fields));
  EXPECT_TRUE(pps.has_value()) << outcome(pps);
  return pps.value_or(Pps{});
}

HevcResult<SliceHeader> parse_built_slice_header(const SliceFields& slice, const SpsFields& sps, const PpsFields& pps,
                                                 std::uint8_t nal_unit_type) {
  auto payload = build_slice_header(slice, sps, pps, nal_unit_type);
  // The SPS and PPS are parsed again through parsed_sps and parsed_pps, so a bad parameter set
  // fails on its own line before the header result is seen.
  return parse_slice_header(payload, map_nal_unit_type(nal_unit_type), nal_unit_type, parsed_sps(sps),
                            parsed_pps(pps));
}

std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  // Each int keeps only its low 8 bits, so 255 stays 0xFF, 256 becomes 0 and -1 becomes 0xFF.
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

}  // namespace quib::hevc::test
