/*
 * Checks a selection and writes the "data" of its record: the shape as contours or as a pixel
 * coverage, the affine unless it is bitwise the identity, and the inverted flag when set. A
 * worker-transfer inventory gets the descriptor check, which for a coverage tests the transform's
 * invertibility and the coverage's extent, bounds and sample-store size. Any other inventory gets
 * check_selection. std::visit sends the shape to the shape_json overload for its active
 * alternative.
 */
#include "layer-core/record_encoding/selection_record.h"

#include <array>
#include <bit>
#include <cstdint>

#include "layer-core/raster/decoded_source.h"
#include "layer-core/record_encoding/selection_coverage_record.h"
#include "layer-core/record_encoding/value_forms.h"

namespace quib {
namespace {

bool coverage_descriptor_valid(const SelectionCoverage& coverage) {
  const CoverageBounds& bounds = coverage.bounds();
  const std::uint64_t width = coverage.width();
  const std::uint64_t height = coverage.height();
  // Each side must lie in 1..kMaxSourceSide, so a zero-sized coverage fails.
  if (width < 1 || width > kMaxSourceSide || height < 1 || height > kMaxSourceSide) return false;
  // Requires x0 <= x1 <= width and y0 <= y1 <= height. Equal ends pass, as with bounds (5, 0, 5,
  // 0) in a 10 by 10 coverage.
  if (bounds.x0 > bounds.x1 || bounds.x1 > width || bounds.y0 > bounds.y1 || bounds.y1 > height)
    return false;
  // The sample store must hold exactly height times words_per_row entries; for example, height 4
  // with 3 per row needs 12.
  return coverage.samples()->size() == height * words_per_row(coverage.width(), coverage.depth());
}

std::array<float, 6> coefficients(const Affine& affine) {
  return {affine.a, affine.b, affine.c, affine.d, affine.e, affine.f};
}

// Compared by bits, so that -0.0 in place of 0 counts as a change.
bool identity_bits(const Affine& affine) {
  // The identity is whatever a default-constructed Affine holds.
  std::array<float, 6> identity = coefficients(Affine{});
  std::array<float, 6> held = coefficients(affine);
  for (std::size_t i = 0; i < held.size(); ++i)
    if (std::bit_cast<std::uint32_t>(held[i]) != std::bit_cast<std::uint32_t>(identity[i]))
      return false;
  return true;
}

PackageJson affine_json(const Affine& affine) {
  PackageJson::Array numbers;
  for (float coefficient : coefficients(affine))
    numbers.push_back(PackageJson::floating(static_cast<double>(coefficient)));
  return PackageJson::array(std::move(numbers));
}

// The inventory goes unused for contours; both overloads take it so the single visit call can
// reach either.
Result<PackageJson> shape_json(PackageInventory&, const Contours& contours) {
  PackageJson::Array list;
  for (const Contour& contour : *contours) list.push_back(TRY(encode_point_list(*contour)));
  return PackageJson::object({{"contours", PackageJson::array(std::move(list))}});
}

Result<PackageJson> shape_json(PackageInventory& inventory, const CoverageShape& coverage) {
  return PackageJson::object({{"pixels", TRY(encode_selection_coverage(inventory, coverage))}});
}

}  // namespace

Status validate_selection_descriptor(const Selection& selection) {
  const CoverageShape* coverage = std::get_if<CoverageShape>(&selection.shape);
  // For contours the full check is exactly the light one: the transform, then the contours.
  if (!coverage) return check_selection(selection);
  // invert_affine's result serves only as a test of invertibility here.
  if (!invert_affine(selection.affine)) return fail(kInvalidSelectionTransform);
  if (!coverage_descriptor_valid(**coverage)) return fail(kInvalidSelectionDescriptor);
  return {};
}

Status check_selection_shape(const PackageInventory& inventory, const Selection& selection) {
  return inventory.worker_transfer ? validate_selection_descriptor(selection)
                                   : check_selection(selection);
}

Result<PackageJson> encode_selection_record(PackageInventory& inventory, const Selection& selection) {
  TRY(check_selection_shape(inventory, selection));
  PackageJson record = PackageJson::object();
  // The generic lambda resolves to the shape_json overload for the active alternative, so both
  // overloads must return the same result type.
  record.insert("shape", TRY(std::visit(
                             [&inventory](const auto& shape) { return shape_json(inventory, shape); },
                             selection.shape)));
  if (!identity_bits(selection.affine)) record.insert("affine", affine_json(selection.affine));
  if (selection.inverted) record.insert("inverted", PackageJson::boolean(true));
  return record;
}

}  // namespace quib
