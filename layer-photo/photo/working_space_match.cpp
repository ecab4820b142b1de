/*
 * Finds the named working space that a colour description corresponds to. Without an embedded
 * profile the description's own working space is returned; with one, the profile must be RGB with
 * RGB curves and no device-to-connection tables, else there is none. If the profile carries an
 * adaptation matrix with a finite inverse, the adaptation is undone and the resulting
 * chromaticities are compared with each space's primaries and white; otherwise the colorants are
 * compared with those of each space's named profile. Either way the first space in kWorkingSpaces
 * whose values are all within kMatchTolerance is taken.
 */
#include "layer-photo/photo/working_space_match.h"

#include <array>
#include <cmath>

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/icc/matrix_shaper_converter.h"

namespace quib {
namespace {

// An absolute tolerance applied to each value on its own, not to a distance.
constexpr double kMatchTolerance = 0.0002;

bool close_enough(double value, double expected) {
  // NaN or infinity never matches, so a colorant whose XYZ sums to zero cannot match any space.
  return std::isfinite(value) && std::fabs(value - expected) <= kMatchTolerance;
}

template <std::size_t N>
bool all_close(const std::array<double, N>& values, const std::array<double, N>& expected) {
  for (std::size_t i = 0; i < N; ++i)
    if (!close_enough(values[i], expected[i])) return false;
  return true;
}

using Chromaticities = std::array<double, 8>;

// Red x, y, green x, y, blue x, y, white x, y.
Chromaticities space_chromaticities(WorkingSpace space) {
  const Primaries primaries = working_space_primaries(space);
  const Chromaticity white = working_space_white(space);
  return {primaries.red.x,  primaries.red.y,  primaries.green.x, primaries.green.y,
          primaries.blue.x, primaries.blue.y, white.x,           white.y};
}

// The chromaticities of colorants with the profile's adaptation undone; the white is the
// sum of the unadapted colorants.
Chromaticities unadapted_chromaticities(const Colorants& colorants, const Matrix3& inverse) {
  const std::array<Vector3, 3> unadapted = map_primaries(inverse, colorants);
  Vector3 white{};
  // The white is the sum of the three unadapted colorants, the XYZ that full red, green and blue
  // together give.
  for (const Vector3& colorant : unadapted)
    for (std::size_t i = 0; i < 3; ++i) white[i] += colorant[i];
  Chromaticities result;
  std::size_t next = 0;
  for (const Vector3& xyz : {unadapted[0], unadapted[1], unadapted[2], white}) {
    const double sum = xyz[0] + xyz[1] + xyz[2];
    // XYZ (0.4, 0.2, 0.0) gives x = 0.6667, y = 0.3333; a zero sum gives non-finite values that
    // close_enough refuses.
    result[next++] = xyz[0] / sum;
    result[next++] = xyz[1] / sum;
  }
  return result;
}

std::array<double, 9> flattened(const Colorants& colorants) {
  std::array<double, 9> result;
  // Row-major: i = 5 is colorant 1, component 2.
  for (std::size_t i = 0; i < 9; ++i) result[i] = colorants[i / 3][i % 3];
  return result;
}

std::optional<WorkingSpace> match_chromaticities(const Chromaticities& chromaticities) {
  for (WorkingSpace space : kWorkingSpaces)
    if (all_close(chromaticities, space_chromaticities(space))) return space;
  return std::nullopt;
}

Result<std::optional<WorkingSpace>> match_colorants(const Colorants& colorants) {
  for (WorkingSpace space : kWorkingSpaces) {
    // The named profile is built again for each space on each call; a failure to build one fails
    // the match instead of skipping the space.
    const IccProfile named = TRY(named_working_space_profile(space));
    if (all_close(flattened(colorants), flattened(named.colorants()))) return space;
  }
  return std::nullopt;
}

}  // namespace

Result<std::optional<WorkingSpace>> match_working_space(const ColorDescription& description) {
  // The description's working_space is passed through as it stands, and may itself be none.
  if (!description.icc_profile) return description.working_space;
  const IccProfile profile = TRY(parse_icc_profile(*description.icc_profile));
  if (profile.color_space() != IccDataSpace::Rgb || !profile.has_rgb_curves() ||
      profile.has_device_to_connection_tables())
    return std::nullopt;
  const Colorants colorants = profile.colorants();
  if (const std::optional<Matrix3> adaptation = profile.chromatic_adaptation()) {
    const Matrix3 inverse = invert_matrix3(*adaptation);
    // A singular adaptation has no finite inverse; the colorants are then compared as stored.
    if (all_entries_finite(inverse)) return match_chromaticities(unadapted_chromaticities(colorants, inverse));
  }
  return match_colorants(colorants);
}

}  // namespace quib
