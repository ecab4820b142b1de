/*
 * Fills a square block from its filtered reference samples with the planar, DC or angular
 * predictor. Each predictor reads references through corner(), where positive offsets run along
 * the top row and negative ones down the left column. The angular predictor gathers the
 * main-direction references into one contiguous buffer, extended with projected samples for
 * negative angles, and interpolates rows from it. Horizontal modes reuse that row code on a
 * transposed scratch block. Luma blocks below 32 samples also get edge smoothing, in DC and in the
 * pure horizontal and vertical modes.
 */
#include "hevc_decoder/intra/intra_predictors.h"

#include <algorithm>
#include <array>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/tables/intra_tables.h"

namespace quib::hevc {
namespace {

// Largest block side: it sizes the scratch buffers and turns off the edge filters at size 32.
constexpr int kMaxSize = 32;

// ref[−N .. 2N + 1] of the angular predictor, with ref[0] the corner.
template <typename Sample>
struct AngularReference {
  // With kMaxSize 32 the 98 slots hold indices −32 to 65 around zero().
  std::array<Sample, 3 * kMaxSize + 2> samples;
  Sample* zero() { return samples.data() + kMaxSize; }
};

// The main reference along the predicted direction and, for negative angles, its
// extension to the left projected from the other side.
template <typename Sample>
const Sample* angular_reference(const IntraReferences<Sample>& references, bool vertical, int angle,
                                unsigned mode, AngularReference<Sample>& buffer) {
  const int size = references.size();
  const Sample* corner = references.corner();
  // A single sign flip lets one copy loop serve both directions.
  const int main_step = vertical ? 1 : -1;  // top runs right of the corner, left runs below it
  Sample* ref = buffer.zero();
  for (int k = 0; k <= 2 * size; ++k) ref[k] = corner[main_step * k];
  ref[2 * size + 1] = ref[2 * size];
  // last is the whole-sample offset of the final row. E.g. size 8 and angle −26 give (8 × −26) >>
  // 5 = −7, so ref[−7 .. −1] are filled from the other side.
  int last = (size * angle) >> 5;
  // An offset of −1 reads only from ref[0] onward, so the extension is needed only below −1.
  if (angle < 0 && last < -1) {
    int inv_angle = kInvAngle[mode - 11];
    // (k × inv_angle + 128) >> 8 rounds each extended position onto the other side's reference,
    // which −main_step then indexes from the corner.
    for (int k = last; k <= -1; ++k) ref[k] = corner[-main_step * ((k * inv_angle + 128) >> 8)];
  }
  return ref;
}

// Rows of the prediction along the main reference: row i from ref shifted by
// ((i + 1) × angle) >> 5 and weighted by its fraction.
template <typename Sample>
void project_rows(const Sample* ref, int size, int angle, Sample* out, std::size_t stride) {
  for (int i = 0; i < size; ++i) {
    // position is in 1/32 sample: offset is its whole part and fraction the remainder, both
    // floored for negative angles. E.g. angle 13 at row 2 gives 39, so offset 1 and fraction 7,
    // blending source[j] by 25/32 and source[j + 1] by 7/32.
    int position = (i + 1) * angle;
    int offset = position >> 5;
    int fraction = position & 31;
    const Sample* source = ref + offset + 1;
    Sample* row = out + i * stride;
    // Whole-sample positions, as with angles 0 and ±32, are plain copies.
    if (fraction == 0) {
      std::copy_n(source, size, row);
      continue;
    }
    for (int j = 0; j < size; ++j)
      row[j] = static_cast<Sample>(((32 - fraction) * source[j] + fraction * source[j + 1] + 16) >> 5);
  }
}

template <typename Sample>
Sample clip_sample(int value, unsigned max_sample) {
  return static_cast<Sample>(std::clamp(value, 0, static_cast<int>(max_sample)));
}

}  // namespace

template <typename Sample>
void predict_intra_planar(Sample* destination, std::size_t stride, const IntraReferences<Sample>& references) {
  const int size = references.size();
  // The horizontal and vertical weights each sum to size, so shifting by log2 size + 1 divides by
  // 2 × size, and adding size rounds.
  const int shift = references.log2_size + 1;
  const Sample* corner = references.corner();
  const int top_right = corner[size + 1];
  const int bottom_left = corner[-(size + 1)];
  for (int y = 0; y < size; ++y) {
    Sample* row = destination + y * stride;
    const int left = corner[-(y + 1)];
    for (int x = 0; x < size; ++x) {
      int sum = (size - 1 - x) * left + (x + 1) * top_right + (size - 1 - y) * corner[x + 1] + (y + 1) * bottom_left;
      row[x] = static_cast<Sample>((sum + size) >> shift);
    }
  }
}

template <typename Sample>
void predict_intra_dc(Sample* destination, std::size_t stride, const IntraReferences<Sample>& references,
                      bool edge_filter) {
  const int size = references.size();
  const Sample* corner = references.corner();
  // sum starts at size to round the mean of the 2 × size references. E.g. size 4 with all
  // references 100 gives (4 + 800) >> 3 = 100.
  int sum = size;
  for (int k = 1; k <= size; ++k) sum += corner[k] + corner[-k];
  const int dc = sum >> (references.log2_size + 1);
  for (int y = 0; y < size; ++y) std::fill_n(destination + y * stride, size, static_cast<Sample>(dc));
  // The edge filter is luma-only and off at 32. The first sample blends both neighbours with dc,
  // and the rest of the first row and column blend their reference 1:3 with dc.
  if (!edge_filter || size >= kMaxSize) return;
  destination[0] = static_cast<Sample>((corner[-1] + 2 * dc + corner[1] + 2) >> 2);
  for (int x = 1; x < size; ++x) destination[x] = static_cast<Sample>((corner[x + 1] + 3 * dc + 2) >> 2);
  for (int y = 1; y < size; ++y) destination[y * stride] = static_cast<Sample>((corner[-(y + 1)] + 3 * dc + 2) >> 2);
}

template <typename Sample>
void predict_intra_angular(Sample* destination, std::size_t stride, const IntraReferences<Sample>& references,
                           unsigned mode, unsigned c_idx, unsigned max_sample) {
  require_hevc_invariant(mode >= 2 && mode <= 34, "angular intra mode out of range");
  const int size = references.size();
  const int angle = kIntraPredAngle[mode - 2];
  // Modes from kIntraFirstVerticalFamily upward use the top row as the main reference; lower modes
  // use the left column.
  const bool vertical = mode >= kIntraFirstVerticalFamily;
  AngularReference<Sample> buffer;
  const Sample* ref = angular_reference(references, vertical, angle, mode, buffer);
  const Sample* corner = references.corner();
  const bool boundary_filter = c_idx == 0 && size < kMaxSize;

  if (vertical) {
    project_rows(ref, size, angle, destination, stride);
    // Pure vertical luma shifts the first column by half the left column's difference from the
    // corner, clipped to 0..max_sample.
    if (boundary_filter && mode == kIntraVertical) {
      for (int y = 0; y < size; ++y)
        destination[y * stride] = clip_sample<Sample>(corner[1] + ((corner[-(y + 1)] - corner[0]) >> 1), max_sample);
    }
    return;
  }
  // The horizontal family predicts columns: project them as rows and transpose.
  std::array<Sample, kMaxSize * kMaxSize> transposed;
  project_rows(ref, size, angle, transposed.data(), kMaxSize);
  for (int y = 0; y < size; ++y) {
    Sample* row = destination + y * stride;
    for (int x = 0; x < size; ++x) row[x] = transposed[x * kMaxSize + y];
  }
  // Pure horizontal luma mirrors the vertical case on the first row, using the top row's
  // difference from the corner.
  if (boundary_filter && mode == kIntraHorizontal) {
    for (int x = 0; x < size; ++x)
      destination[x] = clip_sample<Sample>(corner[-1] + ((corner[x + 1] - corner[0]) >> 1), max_sample);
  }
}

template void predict_intra_planar<std::uint8_t>(std::uint8_t*, std::size_t, const IntraReferences<std::uint8_t>&);
template void predict_intra_planar<std::uint16_t>(std::uint16_t*, std::size_t, const IntraReferences<std::uint16_t>&);
template void predict_intra_dc<std::uint8_t>(std::uint8_t*, std::size_t, const IntraReferences<std::uint8_t>&, bool);
template void predict_intra_dc<std::uint16_t>(std::uint16_t*, std::size_t, const IntraReferences<std::uint16_t>&,
                                              bool);
template void predict_intra_angular<std::uint8_t>(std::uint8_t*, std::size_t, const IntraReferences<std::uint8_t>&,
                                                  unsigned, unsigned, unsigned);
template void predict_intra_angular<std::uint16_t>(std::uint16_t*, std::size_t, const IntraReferences<std::uint16_t>&,
                                                   unsigned, unsigned, unsigned);

}  // namespace quib::hevc
