/*
 * Validates gradient definitions: stop count, stop positions and every stop colour, with colour
 * validity resting on normalize_color_value. Every failure gives the same "Invalid gradient"
 * status.
 */
#include "layer-core/effect_parts/gradient_checks.h"

#include <algorithm>
#include <cmath>

namespace quib {
namespace {

constexpr std::size_t kStopsMin = 2;
constexpr std::size_t kStopsMax = 32;

bool is_position(float position) {
  return std::isfinite(position) && position >= 0 && position <= 1;
}

// Needs at least one stop, which check_gradient guarantees by testing the size first. Positions 0,
// 0.5, 1 pass, while 0, 0.5, 0.5, 1 fail because equal neighbours are not strictly increasing. A
// NaN fails both is_position and the negated comparison.
bool check_positions(const std::vector<GradientStop>& stops) {
  if (!is_position(stops.front().position) || stops.front().position != 0) return false;
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (!is_position(stops[i].position) || !(stops[i].position > stops[i - 1].position))
      return false;
  return stops.back().position == 1;
}

}  // namespace

bool is_valid_color(const RgbColor& color) { return normalize_color_value(color).has_value(); }

Status check_gradient(const GradientDefinition& gradient) {
  const std::vector<GradientStop>& stops = gradient.stops;
  bool valid = stops.size() >= kStopsMin && stops.size() <= kStopsMax && check_positions(stops) &&
               std::ranges::all_of(stops, [](const GradientStop& stop) {
                 return is_valid_color(stop.color);
               });
  if (!valid) return fail("Invalid gradient");
  return {};
}

}  // namespace quib
