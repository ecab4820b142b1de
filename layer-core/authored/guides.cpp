/*
 * Checks the rulers gathered from a document's guides objects: validate_rulers enforces the count
 * limit, then walks the list once, rejecting a bad or repeated id and passing each ruler to
 * check_ruler for its points; the first failure ends the check.
 */
#include "layer-core/authored/guides.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace quib {
namespace {

// The sum of squares must be finite, not just each coordinate, so x = 2e19 fails because x*x
// overflows float to infinity; NaN fails too.
bool squares_finite(const RulerPoint& point) { return std::isfinite(point.x * point.x + point.y * point.y); }

Status check_ruler(const Ruler& ruler) {
  if (!squares_finite(ruler.first)) return fail(kInvalidRulerCoordinates);
  // A radial ruler uses only its centre, so its second point is never checked.
  if (ruler.kind == RulerKind::Radial) return {};
  if (!squares_finite(ruler.second)) return fail(kInvalidRulerCoordinates);
  const float length = std::hypot(ruler.second.x - ruler.first.x, ruler.second.y - ruler.first.y);
  // The negated comparison also rejects a NaN length; points (0,0) and (0,0.0005) give 0.0005,
  // below 0.001, and fail.
  if (!std::isfinite(length) || !(length >= kMinRulerLength)) return fail(kRulerNeedsTwoPoints);
  return {};
}

}  // namespace

Status validate_rulers(std::span<const Ruler> rulers) {
  if (rulers.size() > kMaxRulers) return fail(kTooManyRulers);
  std::set<AuthoredIdentity> seen;
  for (const Ruler& ruler : rulers) {
    const bool zero = std::all_of(ruler.id.bytes.begin(), ruler.id.bytes.end(), [](std::uint8_t b) { return b == 0; });
    if (zero || !seen.insert(ruler.id).second) return fail(kInvalidRulerId);
    TRY(check_ruler(ruler));
  }
  return {};
}

}  // namespace quib
