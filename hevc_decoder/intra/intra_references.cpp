/*
 * Builds and filters the reference line used by intra prediction. build_intra_references copies
 * each available neighbour segment from the plane into the line and records it as a span, then
 * lets substitute fill the gaps; when there is no span it fills the whole line with the mid-level
 * value instead. filter_intra_references then works on that line, choosing by mode and size
 * between no filtering, the bilinear strong smoothing and a [1 2 1] pass. It reads the log2_size
 * that the build step stored.
 */
#include "hevc_decoder/intra/intra_references.h"

#include <algorithm>
#include <cstdlib>

#include "hevc_decoder/tables/intra_tables.h"

namespace quib::hevc {
namespace {

// A run [begin, end) of available samples in line order.
struct Span {
  // These are indices into the line, and spans are appended from bottom-left to top-right, so they
  // arrive ascending and never overlap.
  int begin;
  int end;
};

// Every position outside the spans takes the sample before it in line order; positions
// before the first span take its first sample.
template <typename Sample>
void substitute(Sample* line, int length, const Span* spans, int span_count) {
  int position = 0;
  // Needs span_count of at least 1 and ascending spans; build_intra_references ensures both by
  // returning early when there are none. Example with N = 4 and only the top segment: the span is
  // [9, 13), so positions 0..8 take line[9] and positions 13..16 take line[12].
  Sample previous = line[spans[0].begin];
  for (int i = 0; i < span_count; ++i) {
    std::fill(line + position, line + spans[i].begin, previous);
    position = spans[i].end;
    previous = line[position - 1];
  }
  std::fill(line + position, line + length, previous);
}

template <typename Sample>
void smooth_bilinear(Sample* line, int size) {
  // The corner sits at index 2N; the line's ends at 0 and 4N stay.
  Sample* corner = line + 2 * size;
  const int span = 2 * size;
  int c = *corner;
  int top_end = corner[span];
  int left_end = corner[-span];
  for (int k = 1; k < span; ++k) {
    // The shift by 6 equals division by 2N only for N = 32, the sole size filter_intra_references
    // passes here, and adding N rounds. For k = 16: (48·c + 16·end + 32) >> 6.
    corner[k] = static_cast<Sample>(((span - k) * c + k * top_end + size) >> 6);
    corner[-k] = static_cast<Sample>(((span - k) * c + k * left_end + size) >> 6);
  }
}

template <typename Sample>
void smooth_121(Sample* line, int length) {
  // Results go into a copy so each output is computed from unfiltered neighbours; the two end
  // samples are kept unchanged.
  std::array<Sample, IntraReferences<Sample>::kMaxLine> filtered;
  filtered[0] = line[0];
  filtered[length - 1] = line[length - 1];
  for (int i = 1; i < length - 1; ++i)
    filtered[i] = static_cast<Sample>((line[i - 1] + 2 * line[i] + line[i + 1] + 2) >> 2);
  std::copy_n(filtered.begin(), length, line);
}

}  // namespace

template <typename Sample>
void build_intra_references(const PlaneView<Sample>& plane, std::uint32_t x, std::uint32_t y, int log2_size,
                            unsigned bit_depth, const IntraAvailability& available,
                            IntraReferences<Sample>& references) {
  const int size = 1 << log2_size;
  const int length = 4 * size + 1;
  references.log2_size = log2_size;
  Sample* line = references.line.data();
  std::array<Span, 5> spans;
  int span_count = 0;

  // The bottom-left segment is clipped to the rows left in the plane. With N = 8, height 100 and y
  // = 88, count is 4, which fills line[7..4] and leaves [0, 4) for substitution.
  if (x > 0 && available.bottom_left && y + size < plane.height) {
    int count = static_cast<int>(std::min<std::uint32_t>(size, plane.height - y - size));
    const Sample* source = plane.at(x - 1, y + size);
    for (int j = 0; j < count; ++j) line[size - 1 - j] = source[j * plane.stride];
    spans[span_count++] = {size - count, size};
  }
  if (x > 0 && available.left) {
    const Sample* source = plane.at(x - 1, y);
    for (int j = 0; j < size; ++j) line[2 * size - 1 - j] = source[j * plane.stride];
    spans[span_count++] = {size, 2 * size};
  }
  if (x > 0 && y > 0 && available.top_left) {
    line[2 * size] = *plane.at(x - 1, y - 1);
    spans[span_count++] = {2 * size, 2 * size + 1};
  }
  if (y > 0 && available.top) {
    std::copy_n(plane.at(x, y - 1), size, line + 2 * size + 1);
    spans[span_count++] = {2 * size + 1, 3 * size + 1};
  }
  if (y > 0 && available.top_right && x + size < plane.width) {
    int count = static_cast<int>(std::min<std::uint32_t>(size, plane.width - x - size));
    std::copy_n(plane.at(x + size, y - 1), count, line + 3 * size + 1);
    spans[span_count++] = {3 * size + 1, 3 * size + 1 + count};
  }

  // With no neighbour available, every sample takes the mid-level value, for example 128 at 8
  // bits.
  if (span_count == 0) {
    std::fill_n(line, length, static_cast<Sample>(1u << (bit_depth - 1)));
    return;
  }
  substitute(line, length, spans.data(), span_count);
}

template <typename Sample>
void filter_intra_references(IntraReferences<Sample>& references, unsigned mode, bool strong_intra_smoothing,
                             unsigned c_idx, unsigned bit_depth) {
  const int log2_size = references.log2_size;
  const int size = references.size();
  if (mode == kIntraDcMode || log2_size == 2 || log2_size > 5 || c_idx != 0) return;
  // This is the distance to the nearer of the two pure directions. Modes within the size's
  // threshold keep unfiltered references.
  int distance = std::min(std::abs(int(mode) - int(kIntraVertical)), std::abs(int(mode) - int(kIntraHorizontal)));
  if (distance <= kIntraHorVerDistThres[log2_size - 3]) return;

  Sample* line = references.line.data();
  const Sample* corner = references.corner();
  if (strong_intra_smoothing && size == 32) {
    // At 8 bits the threshold is 8. A side counts as flat when its corner and far end differ from
    // twice its midpoint by less than that.
    int threshold = 1 << (bit_depth - 5);
    bool flat_top = std::abs(corner[0] + corner[2 * size] - 2 * corner[size]) < threshold;
    bool flat_left = std::abs(corner[0] + corner[-2 * size] - 2 * corner[-size]) < threshold;
    if (flat_top && flat_left) {
      smooth_bilinear(line, size);
      return;
    }
  }
  smooth_121(line, 4 * size + 1);
}

template void build_intra_references<std::uint8_t>(const PlaneView<std::uint8_t>&, std::uint32_t, std::uint32_t, int,
                                                   unsigned, const IntraAvailability&, IntraReferences<std::uint8_t>&);
template void build_intra_references<std::uint16_t>(const PlaneView<std::uint16_t>&, std::uint32_t, std::uint32_t,
                                                    int, unsigned, const IntraAvailability&,
                                                    IntraReferences<std::uint16_t>&);
template void filter_intra_references<std::uint8_t>(IntraReferences<std::uint8_t>&, unsigned, bool, unsigned,
                                                    unsigned);
template void filter_intra_references<std::uint16_t>(IntraReferences<std::uint16_t>&, unsigned, bool, unsigned,
                                                     unsigned);

}  // namespace quib::hevc
