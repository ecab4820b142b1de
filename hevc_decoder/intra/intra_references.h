#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quib::hevc {

// One plane of the picture being decoded: its samples, row stride and size in samples.
template <typename Sample>
struct PlaneView {
  Sample* samples = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  Sample* at(std::uint32_t x, std::uint32_t y) const { return samples + y * stride + x; }
};

// Which neighbouring segments of an N × N block may be used: the sample at (−1, −1), the N
// samples above, the N above and to the right, the N to the left and the N below those.
struct IntraAvailability {
  bool top_left = false;
  bool top = false;
  bool top_right = false;
  bool left = false;
  bool bottom_left = false;
};

// The reference samples p[x][y] of one block of N = 1 << log2_size samples, kept as one
// line of 4N + 1 samples from p[−1][2N − 1] up the left column to the corner p[−1][−1] and
// along the top row to p[2N − 1][−1]: top(k) is p[k − 1][−1] and left(k) is p[−1][k − 1]
// for k = 1..2N, top(0) = left(0) the corner.
template <typename Sample>
struct IntraReferences {
  static constexpr int kMaxLine = 4 * 32 + 1;
  std::array<Sample, kMaxLine> line{};
  int log2_size = 2;

  int size() const { return 1 << log2_size; }
  const Sample* corner() const { return line.data() + 2 * size(); }
  Sample* corner() { return line.data() + 2 * size(); }
  Sample top(int k) const { return corner()[k]; }
  Sample left(int k) const { return corner()[-k]; }
};

// The reference samples of the block at (x, y) of a plane (H.265 8.4.4.2.2): copied where
// available (the top-right and bottom-left segments clipped at the plane's edge), the
// rest substituted from the nearest available sample before it in line order, or all
// 1 << (bit_depth − 1) when none is available.
template <typename Sample>
void build_intra_references(const PlaneView<Sample>& plane, std::uint32_t x, std::uint32_t y, int log2_size,
                            unsigned bit_depth, const IntraAvailability& available,
                            IntraReferences<Sample>& references);

// The filtering of neighbouring samples (H.265 8.4.4.2.3) for a luma block (cIdx 0; the
// chroma blocks of 4:2:0 pictures are never filtered): none for DC, for 4 × 4 blocks and
// for modes near horizontal or vertical; the bilinear strong smoothing of 32 × 32 blocks
// with flat references when enabled, else [1 2 1] along the line.
template <typename Sample>
void filter_intra_references(IntraReferences<Sample>& references, unsigned mode, bool strong_intra_smoothing,
                             unsigned c_idx, unsigned bit_depth);

extern template void build_intra_references<std::uint8_t>(const PlaneView<std::uint8_t>&, std::uint32_t,
                                                          std::uint32_t, int, unsigned, const IntraAvailability&,
                                                          IntraReferences<std::uint8_t>&);
extern template void build_intra_references<std::uint16_t>(const PlaneView<std::uint16_t>&, std::uint32_t,
                                                           std::uint32_t, int, unsigned, const IntraAvailability&,
                                                           IntraReferences<std::uint16_t>&);
extern template void filter_intra_references<std::uint8_t>(IntraReferences<std::uint8_t>&, unsigned, bool, unsigned,
                                                           unsigned);
extern template void filter_intra_references<std::uint16_t>(IntraReferences<std::uint16_t>&, unsigned, bool,
                                                            unsigned, unsigned);

}  // namespace quib::hevc
