#pragma once

#include <cstddef>
#include <cstdint>

#include "hevc_decoder/inter/motion_vector_prediction.h"

namespace quib::hevc {

// The largest prediction block: 64 × 64 luma samples.
inline constexpr unsigned kMaxPredictionSide = 64;

// One plane of a reference picture: `width` × `height` samples read, rows `stride`
// samples apart in `samples` (`size` of them).
template <typename Sample>
struct ReferencePlane {
  const Sample* samples = nullptr;
  std::size_t size = 0;
  std::size_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A block to predict: its corner and size in the plane's own samples and the motion
// vector (quarter luma samples; for chroma read as eighth chroma samples).
struct PredictionBlock {
  std::int64_t x = 0;
  std::int64_t y = 0;
  unsigned width = 0;
  unsigned height = 0;
  MotionVector mv{};
};

// A plane of the current picture that predictions are written into.
template <typename Sample>
struct TargetPlane {
  Sample* samples = nullptr;
  std::size_t size = 0;
  std::size_t stride = 0;
};

// The luma prediction of the block as 14-bit intermediate samples, rows `dest_stride`
// apart. Reference positions outside the picture read its nearest edge sample.
template <typename Sample>
void interpolate_luma_block(std::int32_t* dest, unsigned dest_stride, const ReferencePlane<Sample>& ref,
                            const PredictionBlock& block, unsigned bit_depth);

// The same for a chroma block of a 4:2:0 picture with the eighth-sample chroma filter.
template <typename Sample>
void interpolate_chroma_block(std::int32_t* dest, unsigned dest_stride, const ReferencePlane<Sample>& ref,
                              const PredictionBlock& block, unsigned bit_depth);

// Uni-prediction with the default weighting, rounded while interpolating and written
// straight into the plane; samples beyond the plane's end are skipped.
template <typename Sample>
void predict_luma_default(const TargetPlane<Sample>& target, const ReferencePlane<Sample>& ref,
                          const PredictionBlock& block, unsigned bit_depth);
template <typename Sample>
void predict_chroma_default(const TargetPlane<Sample>& target, const ReferencePlane<Sample>& ref,
                            const PredictionBlock& block, unsigned bit_depth);

#define QUIB_DECLARE_INTERPOLATION(Sample)                                                                   \
  extern template void interpolate_luma_block<Sample>(std::int32_t*, unsigned, const ReferencePlane<Sample>&, \
                                                      const PredictionBlock&, unsigned);                     \
  extern template void interpolate_chroma_block<Sample>(std::int32_t*, unsigned, const ReferencePlane<Sample>&, \
                                                        const PredictionBlock&, unsigned);                   \
  extern template void predict_luma_default<Sample>(const TargetPlane<Sample>&, const ReferencePlane<Sample>&, \
                                                    const PredictionBlock&, unsigned);                       \
  extern template void predict_chroma_default<Sample>(const TargetPlane<Sample>&, const ReferencePlane<Sample>&, \
                                                      const PredictionBlock&, unsigned);
QUIB_DECLARE_INTERPOLATION(std::uint8_t)
QUIB_DECLARE_INTERPOLATION(std::uint16_t)
#undef QUIB_DECLARE_INTERPOLATION

}  // namespace quib::hevc
