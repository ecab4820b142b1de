#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// The sample adaptive offset of one CTB; all zero means no offset. Component c is
// 0 (Y), 1 (Cb) or 2 (Cr); offsets use entries 1 to 4, entry 0 stays 0.
struct SaoParams {
  std::array<std::array<std::int16_t, 5>, 3> SaoOffsetVal{};
  std::array<std::uint8_t, 3> sao_eo_class{};
  std::array<std::uint8_t, 3> sao_band_position{};
  std::array<std::uint8_t, 3> SaoTypeIdx{};  // 0 off, 1 band offset, 2 edge offset

  friend bool operator==(const SaoParams&, const SaoParams&) = default;
};

}  // namespace quib::hevc
