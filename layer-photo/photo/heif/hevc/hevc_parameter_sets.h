#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "hevc_decoder/hevc_decoder.h"
#include "layer-photo/photo/heif/hevc/hvcc_config.h"
#include "layer-core/base/result.h"

namespace quib {

// The parameter sets of one `hvcC` record, checked and split into the decoder's units once for
// every item that shares the record. An item's stream starts with them: in it each unit is
// followed by another, and loses its trailing zero bytes, unless it ends the stream.
class HevcParameterSets {
 public:
  // parse_hvcc, then check_hevc_nal_unit on every unit in record order; the first error is
  // returned unchanged.
  static Result<HevcParameterSets> prepare(std::span<const std::uint8_t> record);

  HevcParameterSets(const HevcParameterSets&) = delete;
  HevcParameterSets& operator=(const HevcParameterSets&) = delete;
  HevcParameterSets(HevcParameterSets&&) = default;
  HevcParameterSets& operator=(HevcParameterSets&&) = default;

  const HvcConfig& config() const { return config_; }
  // The units as the decoder gets them ahead of a payload of `payload_units` units, in two runs:
  // without payload units the last one ends the stream.
  std::array<std::span<const hevc::NalUnit>, 2> units_before(std::size_t payload_units) const;

 private:
  explicit HevcParameterSets(HvcConfig config) : config_(std::move(config)) {}

  HvcConfig config_;
  // Every unit behind 00 00 00 01, and one more start code; the units borrow from it.
  std::vector<std::uint8_t> stream_;
  // Each unit as another follows it, and the last as it ends the stream (none without units).
  std::vector<hevc::NalUnit> units_;
  std::vector<hevc::NalUnit> last_ending_stream_;
};

// The parameter sets of every `hvcC` record one decode meets, each prepared on first use. A
// record is known by where its bytes lie, which must stay put while the cache lives.
class HevcParameterSetCache {
 public:
  // The record's parameter sets, or the error preparing them gave.
  Result<const HevcParameterSets*> parameter_sets(std::span<const std::uint8_t> record);

 private:
  std::map<std::pair<const std::uint8_t*, std::size_t>, Result<HevcParameterSets>> records_;
};

}  // namespace quib
