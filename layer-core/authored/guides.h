#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"

namespace quib {

enum class RulerKind : std::uint32_t { Straight = 0, Parallel = 1, Radial = 2 };

struct RulerPoint {
  float x = 0;
  float y = 0;

  bool operator==(const RulerPoint&) const = default;
};

// A ruler placed on the canvas: a straight or parallel ruler from `first` (its start) to
// `second` (its end), or a radial ruler around `first` (its centre), whose second point
// means nothing.
struct Ruler {
  AuthoredIdentity id;
  RulerKind kind = RulerKind::Straight;
  RulerPoint first;
  RulerPoint second;

  bool operator==(const Ruler&) const = default;
};

// A set of rulers.
struct Guides {
  std::vector<Ruler> rulers;

  bool operator==(const Guides&) const = default;
};

// The most rulers all guides objects of a document hold together.
inline constexpr std::size_t kMaxRulers = 1024;
// The shortest distance between the two points of a line ruler (the float nearest 0.001).
inline constexpr float kMinRulerLength = 0.001f;

inline constexpr char kTooManyRulers[] = "Too many rulers";
inline constexpr char kInvalidRulerId[] = "Invalid or duplicate ruler ID";
inline constexpr char kInvalidRulerCoordinates[] = "Invalid ruler coordinates";
inline constexpr char kRulerNeedsTwoPoints[] = "A ruler needs two distinct points";

// The rulers of all guides objects of a document, gathered in handle order and then in
// list order: at most 1024; each id nonzero and unique; the points' squares finite in
// 32-bit floats; the two points of a line ruler at least 0.001 apart.
Status validate_rulers(std::span<const Ruler> rulers);

}  // namespace quib
