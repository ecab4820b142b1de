/*
 * Checks validate_rulers against a table of ruler lists, each paired with the Status text it
 * should produce, where "ok" stands for success. The helpers build rulers that differ only in
 * kind, points and a 16-bit number stored in the last two id bytes. The cases probe the 1024-ruler
 * limit, id uniqueness, how far apart two points must be, finite coordinates with finite squares,
 * and which ruler's failure is reported.
 */
#include "layer-core/authored/guides.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quib::guides_test {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Writes the number high byte first into bytes 14 and 15, so 0x0105 gives bytes[14] = 0x01 and
// bytes[15] = 0x05; other numbers give distinct ids.
Ruler ruler(std::uint16_t number, RulerKind kind, RulerPoint first, RulerPoint second) {
  Ruler made{{}, kind, first, second};
  made.id.bytes[14] = static_cast<std::uint8_t>(number >> 8);
  made.id.bytes[15] = static_cast<std::uint8_t>(number);
  return made;
}

Ruler line(std::uint16_t number, RulerPoint first, RulerPoint second) {
  return ruler(number, RulerKind::Straight, first, second);
}

// Numbers run from 1 to count and every ruler has the same valid segment, so only the count can
// make the list fail.
std::vector<Ruler> numbered(std::size_t count) {
  std::vector<Ruler> rulers;
  for (std::size_t i = 0; i < count; ++i) rulers.push_back(line(static_cast<std::uint16_t>(i + 1), {0, 0}, {1, 0}));
  return rulers;
}

TEST(Rulers, ValidatedTogether) {
  struct Case {
    const char* name;
    std::vector<Ruler> rulers;
    const char* expected;
  };
  // Each of these 1025 rulers has number 0 and coincident points, so each would fail on its own;
  // getting "Too many rulers" shows the count is checked first.
  std::vector<Ruler> unnamed(1025, line(0, {0, 0}, {0, 0}));
  // The cases also show that 0.0005 is too close while 0.001 is accepted, that 2e19 squared (4e38)
  // is over the float range while 1.5e19 squared (2.25e38) is not, and that only a radial ruler's
  // centre is read.
  for (const Case& c : std::vector<Case>{
           {"none", {}, "ok"},
           {"1024 rulers", numbered(1024), "ok"},
           {"1025 rulers, before any ruler is looked at", unnamed, "Too many rulers"},
           {"an all-zero id", {line(0, {0, 0}, {1, 0})}, "Invalid or duplicate ruler ID"},
           {"an id used twice", {line(4, {0, 0}, {1, 0}), line(5, {0, 0}, {1, 0}), line(4, {2, 0}, {3, 0})},
            "Invalid or duplicate ruler ID"},
           {"points 0.0005 apart", {line(1, {0, 0}, {0.0005f, 0})}, "A ruler needs two distinct points"},
           {"points 0.001 apart", {line(1, {0, 0}, {0.001f, 0})}, "ok"},
           {"a parallel ruler of one point", {ruler(1, RulerKind::Parallel, {3, 3}, {3, 3})},
            "A ruler needs two distinct points"},
           {"a coordinate whose square overflows", {line(1, {2e19f, 0}, {0, 0})}, "Invalid ruler coordinates"},
           {"an end whose square overflows", {line(1, {0, 0}, {0, -2e19f})}, "Invalid ruler coordinates"},
           {"an infinite coordinate", {line(1, {kInfinity, 0}, {0, 0})}, "Invalid ruler coordinates"},
           {"a NaN coordinate", {line(1, {0, kNaN}, {0, 0})}, "Invalid ruler coordinates"},
           {"the largest points whose squares are finite", {line(1, {-1.5e19f, 0}, {1.5e19f, 0})}, "ok"},
           {"a radial ruler's second point is not read", {ruler(1, RulerKind::Radial, {5, 5}, {kNaN, kInfinity})}, "ok"},
           {"a radial ruler's centre is", {ruler(1, RulerKind::Radial, {kNaN, 5}, {0, 0})}, "Invalid ruler coordinates"},
           {"the first failing ruler decides",
            {line(1, {0, 0}, {0, 0}), line(1, {0, 0}, {1, 0})}, "A ruler needs two distinct points"},
       }) {
    Status checked = validate_rulers(c.rulers);
    // Mapping success to "ok" lets one expected-text column cover both outcomes; the case name
    // tags any mismatch.
    EXPECT_EQ(checked ? "ok" : checked.error(), std::string(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace quib::guides_test
