#pragma once

#include <cstdint>
#include <string_view>

namespace quib {

// The four named colour spaces a document can work in, in their fixed order.
enum class WorkingSpace : std::uint8_t { Srgb, DisplayP3, AdobeRgb, ProPhoto };

// The name written in records: "srgb", "display_p3", "adobe_rgb", "pro_photo".
constexpr std::string_view working_space_name(WorkingSpace space) {
  switch (space) {
    case WorkingSpace::Srgb: return "srgb";
    case WorkingSpace::DisplayP3: return "display_p3";
    case WorkingSpace::AdobeRgb: return "adobe_rgb";
    case WorkingSpace::ProPhoto: return "pro_photo";
  }
  return "srgb";
}

}  // namespace quib
