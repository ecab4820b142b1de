#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/parameter_set_builders.h"
#include "tests/hevc_decoder/support/slice_header_builder.h"

namespace quib::hevc::test {

inline constexpr std::uint8_t kIdrWRadl = 19;
inline constexpr std::uint8_t kIdrNLp = 20;
inline constexpr std::uint8_t kCraNut = 21;
inline constexpr std::uint8_t kTrailR = 1;

template <typename T>
HevcStatus status_of(const HevcResult<T>& result) {
  if (result) return {};
  return std::unexpected<HevcError>(result.error());
}

// The error's full text, or "ok".
template <typename T>
std::string outcome(const HevcResult<T>& result) {
  return result ? std::string("ok") : hevc_error_text(result.error());
}

SpsFields sps_with(const std::function<void(SpsFields&)>& change);
PpsFields pps_with(const std::function<void(PpsFields&)>& change);

Sps parsed_sps(const SpsFields& fields);
Pps parsed_pps(const PpsFields& fields);

// Builds the SPS, PPS and slice header from their records and parses the header.
HevcResult<SliceHeader> parse_built_slice_header(const SliceFields& slice, const SpsFields& sps = {},
                                                 const PpsFields& pps = {}, std::uint8_t nal_unit_type = kIdrWRadl);

// The payload bytes as the parsers see them (emulation prevention removed).
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> values);

}  // namespace quib::hevc::test
