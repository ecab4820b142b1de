/*
 * Builds the JSON "data" record of one selection coverage chunk. The record holds the coverage's
 * bounds, pixel extent and sample depth, with the numbers written as unsigned integers and the
 * depth as a name.
 */
#include "layer-core/package/selection_coverage_record.h"

namespace quib {
namespace {

PackageJson unsigned_array(std::initializer_list<std::uint64_t> values) {
  PackageJson::Array array;
  for (std::uint64_t value : values) array.push_back(PackageJson::unsigned_integer(value));
  return PackageJson::array(std::move(array));
}

PackageJson extent_json(const SelectionCoverage& coverage) {
  return unsigned_array({coverage.width(), coverage.height()});
}

PackageJson bounds_json(const CoverageBounds& bounds) {
  return unsigned_array({bounds.x0, bounds.y0, bounds.x1, bounds.y1});
}

// Any depth other than U4 is written as "u8".
PackageJson depth_json(CoverageDepth depth) {
  return PackageJson::text(depth == CoverageDepth::U4 ? "u4" : "u8");
}

}  // namespace

// The members are listed here in alphabetical key order: bounds, chunk, depth, extent.
PackageJson selection_coverage_data(const SelectionCoverage& coverage, std::uint64_t chunk) {
  return PackageJson::object({
      {"bounds", bounds_json(coverage.bounds())},
      {"chunk", PackageJson::unsigned_integer(chunk)},
      {"depth", depth_json(coverage.depth())},
      {"extent", extent_json(coverage)},
  });
}

}  // namespace quib
