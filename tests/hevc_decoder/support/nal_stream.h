#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/bitstream/nal_unit.h"

namespace quib::hevc::test {

// NAL units made from RBSPs, split from one Annex-B stream that they borrow from.
class NalStream {
 public:
  // Appends a unit of the given type; returns its index.
  std::size_t add(std::uint8_t nal_unit_type, const std::vector<std::uint8_t>& rbsp, std::uint8_t temporal_id_plus1 = 1);
  // The units, split once all are added.
  const std::vector<NalUnit>& units();
  const NalUnit& operator[](std::size_t index) { return units().at(index); }

 private:
  std::vector<std::uint8_t> stream_;
  std::vector<NalUnit> units_;
  std::size_t count_ = 0;
};

}  // namespace quib::hevc::test
