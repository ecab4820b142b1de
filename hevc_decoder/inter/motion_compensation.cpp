/*
 * Writes the inter prediction of prediction blocks into the Y, Cb and Cr planes of the current
 * picture, treating chroma as 4:2:0 halves of the luma block. motion_compensate reads the motion
 * stored at a block's corner and turns the chosen reference list entries into size-checked plane
 * views. It then takes one of three paths. Bi-prediction interpolates both lists into 14-bit
 * IntermediateBlocks and averages them. Explicit weighted uni-prediction interpolates one list and
 * applies the slice's weight table. Default uni-prediction leaves rounding and writing to the
 * interpolation functions. predict_inter_cu runs this for each partition of a coding unit in order
 * and returns the first failure.
 */
#include "hevc_decoder/inter/motion_compensation.h"

#include <algorithm>
#include <array>

#include "hevc_decoder/inter/interpolation.h"
#include "hevc_decoder/inter/prediction_unit.h"

namespace quib::hevc {
namespace {

constexpr unsigned kPlanes = 3;
// A ref_idx above 15 is rejected before the weight table is indexed.
constexpr unsigned kMaxWeightedRefIdx = 15;

// The 14-bit predictions of one list: luma, Cb and Cr, rows packed at the block width.
struct IntermediateBlocks {
  std::array<std::int32_t, kMaxPredictionSide * kMaxPredictionSide> luma;
  std::array<std::int32_t, kMaxPredictionSide * kMaxPredictionSide / 4> cb;
  std::array<std::int32_t, kMaxPredictionSide * kMaxPredictionSide / 4> cr;

  std::int32_t* plane(unsigned index) { return index == 0 ? luma.data() : index == 1 ? cb.data() : cr.data(); }
};

template <typename Sample>
using ReferencePlanes = std::array<ReferencePlane<Sample>, kPlanes>;

template <typename Sample>
HevcResult<ReferencePlane<Sample>> reference_plane(const PixelData& data, std::size_t stride, std::uint32_t width,
                                                   std::uint32_t height) {
  // The picture stores either 8- or 16-bit samples. Asking for the other width fails, and the
  // error names which stored width was read as which.
  const auto* samples = std::get_if<std::vector<Sample>>(&data);
  if (samples == nullptr) return hevc_fail(sizeof(Sample) == 1 ? kU16AccessedAsU8 : kU8AccessedAsU16);
  // The last row must end inside the vector: height 4, stride 64 and width 60 need 3 × 64 + 60 =
  // 252 samples. Zero sizes are rejected first, so height − 1 cannot wrap.
  if (width == 0 || height == 0 || std::uint64_t(height - 1) * stride + width > samples->size())
    return hevc_fail(kReferencePlanesTooSmall);
  return ReferencePlane<Sample>{samples->data(), samples->size(), stride, width, height};
}

// The three planes of entry ref_idx of a reference picture list, rows as long as the
// picture's width extended to whole CTBs.
template <typename Sample>
HevcResult<ReferencePlanes<Sample>> reference_planes(const SliceContext& slice, unsigned list, std::int8_t ref_idx) {
  const PictureList& pictures = list == 0 ? slice.ref_pics_l0 : slice.ref_pics_l1;
  // A negative index, an index past the list's end, or an empty entry fails with
  // kReferenceOutsideList.
  if (ref_idx < 0 || static_cast<std::size_t>(ref_idx) >= pictures.size() || !pictures[ref_idx])
    return hevc_fail(kReferenceOutsideList);
  const DecodedPicture& picture = *pictures[static_cast<std::size_t>(ref_idx)];
  const std::uint64_t ctb_size = std::uint64_t(1) << picture.ctb_log2_size;
  // Width is rounded up to whole CTBs: width 1000 with 64-sample CTBs gives stride 1024, and
  // chroma rows are half that, 512.
  const std::size_t luma_stride = (picture.width + ctb_size - 1) / ctb_size * ctb_size;
  return ReferencePlanes<Sample>{
      HEVC_TRY(reference_plane<Sample>(picture.y, luma_stride, picture.width, picture.height)),
      HEVC_TRY(reference_plane<Sample>(picture.cb, luma_stride / 2, picture.width / 2, picture.height / 2)),
      HEVC_TRY(reference_plane<Sample>(picture.cr, luma_stride / 2, picture.width / 2, picture.height / 2)),
  };
}

// The luma block of the prediction block and the two chroma blocks at half its position and size.
std::array<PredictionBlock, kPlanes> plane_blocks(const PuRect& pu, const MotionVector& mv) {
  const PredictionBlock luma{pu.x, pu.y, pu.width, pu.height, mv};
  // Chroma keeps the luma vector unchanged; the chroma filter reads it as eighth samples. A 16 × 8
  // block at (16, 8) gives 8 × 4 chroma blocks at (8, 4).
  const PredictionBlock chroma{pu.x >> 1, pu.y >> 1, pu.width >> 1, pu.height >> 1, mv};
  return {luma, chroma, chroma};
}

template <typename Sample>
std::array<TargetPlane<Sample>, kPlanes> target_planes(CodingMaps<Sample>& maps) {
  return {{{maps.y_plane.data(), maps.y_plane.size(), maps.luma_stride},
           {maps.cb_plane.data(), maps.cb_plane.size(), maps.chroma_stride},
           {maps.cr_plane.data(), maps.cr_plane.size(), maps.chroma_stride}}};
}

template <typename Sample>
void interpolate_planes(IntermediateBlocks& blocks, const ReferencePlanes<Sample>& refs,
                        const std::array<PredictionBlock, kPlanes>& plane_block, unsigned bit_depth) {
  // The destination stride is the block width, so rows are packed and the write paths index them
  // as j × width + i.
  interpolate_luma_block(blocks.luma.data(), plane_block[0].width, refs[0], plane_block[0], bit_depth);
  interpolate_chroma_block(blocks.cb.data(), plane_block[1].width, refs[1], plane_block[1], bit_depth);
  interpolate_chroma_block(blocks.cr.data(), plane_block[2].width, refs[2], plane_block[2], bit_depth);
}

// Writes value(column, row) clipped to the sample range over the block; samples beyond
// the plane's end are skipped.
template <typename Sample, typename Value>
void write_block(const TargetPlane<Sample>& target, const PredictionBlock& block, unsigned bit_depth, Value value) {
  const std::int32_t max_value = (1 << bit_depth) - 1;
  for (unsigned j = 0; j < block.height; ++j) {
    const std::size_t row = static_cast<std::size_t>(block.y + j) * target.stride + static_cast<std::size_t>(block.x);
    for (unsigned i = 0; i < block.width; ++i) {
      // value is evaluated only for samples that land before the plane's end.
      if (row + i < target.size) target.samples[row + i] = static_cast<Sample>(std::clamp(value(i, j), 0, max_value));
    }
  }
}

struct PlaneWeight {
  std::int32_t weight = 1;
  std::int32_t offset = 0;
  unsigned log2_denom = 0;
};

// Plane 0 reads the luma weights. Planes 1 and 2 read chroma component 0 (Cb) and 1 (Cr) of the
// same list entry.
PlaneWeight plane_weight(const PredWeightTable& table, unsigned list, unsigned ref_idx, unsigned plane) {
  if (plane == 0) {
    return list == 0 ? PlaneWeight{table.LumaWeightL0[ref_idx], table.luma_offset_l0[ref_idx], table.luma_log2_weight_denom}
                     : PlaneWeight{table.LumaWeightL1[ref_idx], table.luma_offset_l1[ref_idx], table.luma_log2_weight_denom};
  }
  const unsigned c = plane - 1;
  return list == 0 ? PlaneWeight{table.ChromaWeightL0[ref_idx][c], table.ChromaOffsetL0[ref_idx][c],
                                 table.ChromaLog2WeightDenom}
                   : PlaneWeight{table.ChromaWeightL1[ref_idx][c], table.ChromaOffsetL1[ref_idx][c],
                                 table.ChromaLog2WeightDenom};
}

template <typename Sample>
HevcStatus predict_bi(CodingMaps<Sample>& maps, const SliceContext& slice, const PuRect& pu, const BlockMotion& motion) {
  const unsigned bit_depth = maps.bit_depth;
  // Both lists are interpolated before anything is written, since each output sample needs both
  // predictions.
  std::array<IntermediateBlocks, 2> predictions;
  for (unsigned list = 0; list < 2; ++list) {
    const ReferencePlanes<Sample> refs = HEVC_TRY(reference_planes<Sample>(slice, list, list_ref_idx(motion, list)));
    interpolate_planes(predictions[list], refs, plane_blocks(pu, list_mv(motion, list)), bit_depth);
  }
  // These zero-vector blocks only supply each plane's position and size in the target.
  const auto blocks = plane_blocks(pu, {});
  const auto targets = target_planes(maps);
  // The two 14-bit predictions are summed with rounding. At bit depth 8 the shift is 7 and the
  // offset 64, so two values of 8192 give (8192 + 8192 + 64) >> 7 = 128.
  const unsigned shift = 15 - bit_depth;
  const std::int32_t offset = 1 << (14 - bit_depth);
  for (unsigned plane = 0; plane < kPlanes; ++plane) {
    const std::int32_t* p0 = predictions[0].plane(plane);
    const std::int32_t* p1 = predictions[1].plane(plane);
    const unsigned width = blocks[plane].width;
    write_block(targets[plane], blocks[plane], bit_depth, [&](unsigned i, unsigned j) {
      return (p0[j * width + i] + p1[j * width + i] + offset) >> shift;
    });
  }
  return {};
}

template <typename Sample>
HevcStatus predict_weighted(CodingMaps<Sample>& maps, const SliceContext& slice, const PuRect& pu, unsigned list,
                            std::int8_t ref_idx, const ReferencePlanes<Sample>& refs, const MotionVector& mv) {
  if (ref_idx < 0 || static_cast<unsigned>(ref_idx) > kMaxWeightedRefIdx) return hevc_fail(kReferenceOutsideList);
  const unsigned bit_depth = maps.bit_depth;
  IntermediateBlocks prediction;
  const auto blocks = plane_blocks(pu, mv);
  interpolate_planes(prediction, refs, blocks, bit_depth);
  const auto targets = target_planes(maps);
  for (unsigned plane = 0; plane < kPlanes; ++plane) {
    const PlaneWeight w = plane_weight(slice.pred_weights, list, static_cast<unsigned>(ref_idx), plane);
    // At denominator 6 and bit depth 8, log2_wd is 12. A 14-bit value of 8192 with weight 64 gives
    // (524288 + 2048) >> 12 = 128, and then the offset is added.
    const unsigned log2_wd = w.log2_denom + 14 - bit_depth;
    const std::int32_t* p = prediction.plane(plane);
    const unsigned width = blocks[plane].width;
    write_block(targets[plane], blocks[plane], bit_depth, [&](unsigned i, unsigned j) {
      const std::int32_t weighted = p[j * width + i] * w.weight;
      // With log2_wd 0 the rounding term 1 << (log2_wd − 1) would be a negative shift, so the
      // offset is added with no rounding.
      if (log2_wd < 1) return weighted + w.offset;
      return ((weighted + (1 << (log2_wd - 1))) >> log2_wd) + w.offset;
    });
  }
  return {};
}

}  // namespace

template <typename Sample>
HevcStatus motion_compensate(CodingMaps<Sample>& maps, const SliceContext& slice, const PuRect& pu) {
  const BlockMotion motion = motion_at(maps, pu.x, pu.y);
  // pred_flags 0 means the block has no motion: nothing is written and the call succeeds.
  if (motion.pred_flags == 0) return {};
  // Bi-prediction always takes the averaging path, whatever weighted_pred holds.
  if (motion.pred_flags == 3) return predict_bi(maps, slice, pu, motion);
  const unsigned list = motion.pred_flags == 1 ? 0 : 1;
  const std::int8_t ref_idx = list_ref_idx(motion, list);
  // Reference planes are resolved before either uni-prediction path, so a bad reference fails
  // before any sample of this block is written.
  const ReferencePlanes<Sample> refs = HEVC_TRY(reference_planes<Sample>(slice, list, ref_idx));
  if (slice.weighted_pred) return predict_weighted(maps, slice, pu, list, ref_idx, refs, list_mv(motion, list));
  const auto blocks = plane_blocks(pu, list_mv(motion, list));
  const auto targets = target_planes(maps);
  predict_luma_default(targets[0], refs[0], blocks[0], maps.bit_depth);
  predict_chroma_default(targets[1], refs[1], blocks[1], maps.bit_depth);
  predict_chroma_default(targets[2], refs[2], blocks[2], maps.bit_depth);
  return {};
}

template <typename Sample>
HevcStatus predict_inter_cu(CodingMaps<Sample>& maps, const SliceContext& slice, std::uint32_t x_cb,
                            std::uint32_t y_cb, std::uint32_t size, PartMode part_mode) {
  // Partitions are compensated in order. On a failure, partitions already predicted keep their
  // samples and later ones are not written.
  const PartitionRects parts = partition_rects(part_mode, x_cb, y_cb, size);
  for (unsigned i = 0; i < parts.count; ++i) HEVC_TRY(motion_compensate(maps, slice, parts.rects[i]));
  return {};
}

// Explicit instantiations for 8- and 16-bit planes, matching the header's extern declarations.
template HevcStatus motion_compensate<std::uint8_t>(CodingMaps<std::uint8_t>&, const SliceContext&, const PuRect&);
template HevcStatus motion_compensate<std::uint16_t>(CodingMaps<std::uint16_t>&, const SliceContext&, const PuRect&);
template HevcStatus predict_inter_cu<std::uint8_t>(CodingMaps<std::uint8_t>&, const SliceContext&, std::uint32_t,
                                                   std::uint32_t, std::uint32_t, PartMode);
template HevcStatus predict_inter_cu<std::uint16_t>(CodingMaps<std::uint16_t>&, const SliceContext&, std::uint32_t,
                                                    std::uint32_t, std::uint32_t, PartMode);

}  // namespace quib::hevc
