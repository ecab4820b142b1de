/*
 * Builds the merge candidate list of a prediction block and picks the entry merge_idx selects.
 * Candidates come from fixed stages in order: spatial neighbours, one temporal candidate, combined
 * bi-predictive pairs in B slices, then zero-motion fill. All stages append to one ListBuilder,
 * and each stage stops once the builder's capacity is reached. Every append is guarded by full()
 * and the zero stage runs until full, so each returned list holds exactly its clamped capacity.
 * merge_motion sets that capacity to merge_idx + 1, so no candidate after the selected one is
 * derived.
 */
#include "hevc_decoder/inter/merge_candidates.h"

#include <algorithm>

#include "hevc_decoder/slice/slice_header.h"

namespace quib::hevc {
namespace {

// Pairs of (list-0 source, list-1 source) indices, read in this order by comb_idx. With n original
// candidates only the first n × (n − 1) pairs are used, e.g. 2 for n = 2 and 6 for n = 3, so every
// index stays below n.
constexpr std::array<std::array<std::uint8_t, 2>, 12> kCombinedPairs = {{
    {0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}, {0, 3}, {3, 0}, {1, 3}, {3, 1}, {2, 3}, {3, 2},
}};

// append writes without a bound check. Every stage tests full() first, and capacity never exceeds
// the five-entry array.
struct ListBuilder {
  MergeList list;
  unsigned capacity;

  bool full() const { return list.count >= capacity; }
  void append(const BlockMotion& motion) { list.entries[list.count++] = motion; }
};

// The spatial candidates A1, B1, B0, A0 and B2 in this order, pruned against each other.
template <typename Sample>
void append_spatial(ListBuilder& builder, const CodingMaps<Sample>& maps, const PuRect& pb, unsigned part_idx,
                    PartMode part_mode, unsigned log2_par_mrg_level) {
  const std::int64_t x = pb.x;
  const std::int64_t y = pb.y;
  const unsigned level = log2_par_mrg_level;
  // A neighbour inside the block's own merge region counts as unavailable. With level 4 (16 × 16
  // regions), a block at (24, 8) and its A1 at (23, 15) give 24 >> 4 = 23 >> 4 = 1 and 8 >> 4 = 15
  // >> 4 = 0, so they share a region and A1 is skipped.
  auto usable = [&](LumaPosition n) {
    const bool same_merge_region = (x >> level) == (n.x >> level) && (y >> level) == (n.y >> level);
    return !same_merge_region && neighbour_available(maps, pb.x, pb.y, n);
  };
  auto motion = [&](LumaPosition n) {
    return motion_at(maps, static_cast<std::uint32_t>(n.x), static_cast<std::uint32_t>(n.y));
  };
  // For the second block of a vertical split, A1 (column x − 1) lies inside the first block of the
  // same coding unit, so A1 is not used. B1 (row y − 1) is dropped in the same way for the second
  // block of a horizontal split.
  const bool second_of_vertical_pair =
      part_idx == 1 && (part_mode == kPartNx2N || part_mode == kPartnLx2N || part_mode == kPartnRx2N);
  const bool second_of_horizontal_pair =
      part_idx == 1 && (part_mode == kPart2NxN || part_mode == kPart2NxnU || part_mode == kPart2NxnD);

  // For an 8 × 8 block at (16, 8) these are A1 (15, 15), B1 (23, 7), B0 (24, 7), A0 (15, 16) and
  // B2 (15, 7).
  const LumaPosition a1{x - 1, y + pb.height - 1};
  const LumaPosition b1{x + pb.width - 1, y - 1};
  const LumaPosition b0{x + pb.width, y - 1};
  const LumaPosition a0{x - 1, y + pb.height};
  const LumaPosition b2{x - 1, y - 1};

  // B0, A0 and B2 are pruned against A1 and B1 whenever those are usable, even when B1
  // itself was dropped as a copy of A1.
  std::optional<BlockMotion> a1_motion;
  if (!second_of_vertical_pair && usable(a1)) {
    a1_motion = motion(a1);
    builder.append(*a1_motion);
    if (builder.full()) return;
  }
  auto equals_a1 = [&](const BlockMotion& m) { return a1_motion && same_motion(*a1_motion, m); };
  std::optional<BlockMotion> b1_motion;
  if (!second_of_horizontal_pair && usable(b1)) {
    b1_motion = motion(b1);
    if (!equals_a1(*b1_motion)) {
      builder.append(*b1_motion);
      if (builder.full()) return;
    }
  }
  auto equals_b1 = [&](const BlockMotion& m) { return b1_motion && same_motion(*b1_motion, m); };
  if (usable(b0) && !equals_b1(motion(b0))) {
    builder.append(motion(b0));
    if (builder.full()) return;
  }
  if (usable(a0) && !equals_a1(motion(a0))) {
    builder.append(motion(a0));
    if (builder.full()) return;
  }
  // B2 is considered only while fewer than four candidates were found, so this stage yields at
  // most four entries.
  if (builder.list.count < 4 && usable(b2) && !equals_a1(motion(b2)) && !equals_b1(motion(b2)))
    builder.append(motion(b2));
}

// Adds one temporal candidate using reference index 0 in each list; list 1 is tried only in B
// slices. pred_flags packs the lists found as bit 0 for list 0 and bit 1 for list 1: list 1 alone
// gives 2 and both give 3. When neither list gives a vector, nothing is appended.
template <typename Sample>
void append_temporal(ListBuilder& builder, const CodingMaps<Sample>& maps, const SliceContext& slice,
                     const PuRect& pb) {
  const auto l0 = temporal_mv_predictor(maps, slice, pb, 0, 0);
  const auto l1 = slice.slice_type == kSliceB ? temporal_mv_predictor(maps, slice, pb, 0, 1) : std::nullopt;
  if (!l0 && !l1) return;
  BlockMotion motion;
  if (l0) motion.mv_l0 = *l0;
  if (l1) motion.mv_l1 = *l1;
  motion.pred_flags = static_cast<std::uint8_t>((l0 ? 1 : 0) + (l1 ? 2 : 0));
  builder.append(motion);
}

// Whether list 0 of `first` and list 1 of `second` name different pictures or vectors.
bool differ(const BlockMotion& first, const BlockMotion& second, const SliceContext& slice) {
  // Pictures are compared by POC through ref_poc, so two indices naming the same picture count as
  // equal and the vectors decide.
  const auto poc0 = ref_poc(slice.ref_pocs_l0, first.ref_idx_l0);
  const auto poc1 = ref_poc(slice.ref_pocs_l1, second.ref_idx_l1);
  if (poc0 != poc1) return true;
  return first.mv_l0 != second.mv_l1;
}

void append_combined(ListBuilder& builder, const SliceContext& slice) {
  // original is read before any append, so combined entries added here never serve as sources. The
  // caller requires at least two candidates, so original − 1 cannot wrap: 2 candidates give 2
  // pairs, 3 give 6, and 4 give 12.
  const unsigned original = builder.list.count;
  const unsigned pairs = std::min(original * (original - 1), 12u);
  for (unsigned comb_idx = 0; comb_idx < pairs && !builder.full(); ++comb_idx) {
    const BlockMotion& first = builder.list.entries[kCombinedPairs[comb_idx][0]];
    const BlockMotion& second = builder.list.entries[kCombinedPairs[comb_idx][1]];
    // A pair is skipped unless its first entry predicts from list 0 and its second from list 1,
    // and the two also name different pictures or vectors.
    if (!uses_list(first, 0) || !uses_list(second, 1) || !differ(first, second, slice)) continue;
    BlockMotion combined;
    combined.mv_l0 = first.mv_l0;
    combined.ref_idx_l0 = first.ref_idx_l0;
    combined.mv_l1 = second.mv_l1;
    combined.ref_idx_l1 = second.ref_idx_l1;
    combined.pred_flags = 3;
    builder.append(combined);
  }
}

// Fills every remaining slot. Reference indices count up while below the active count, which in B
// slices is the smaller of the two lists, then stay at 0. For example, a P slice with two active
// references, two entries and capacity 5 appends indices 0, 1, 0. B-slice entries use both lists
// (flags 3); P-slice entries use list 0 only.
void append_zero(ListBuilder& builder, const SliceContext& slice) {
  const bool b_slice = slice.slice_type == kSliceB;
  const std::uint32_t ref_count =
      b_slice ? std::min(slice.num_ref_idx_l0_active, slice.num_ref_idx_l1_active) : slice.num_ref_idx_l0_active;
  for (std::uint32_t zero_idx = 0; !builder.full(); ++zero_idx) {
    BlockMotion zero;
    const auto ref_idx = static_cast<std::int8_t>(zero_idx < ref_count ? zero_idx : 0);
    zero.ref_idx_l0 = ref_idx;
    zero.ref_idx_l1 = ref_idx;
    zero.pred_flags = b_slice ? 3 : 1;
    builder.append(zero);
  }
}

}  // namespace

// Flags outside 1..3, including 0, never match, not even against the same record. Fields of a list
// neither record uses are ignored.
bool same_motion(const BlockMotion& a, const BlockMotion& b) {
  if (a.pred_flags != b.pred_flags || a.pred_flags < 1 || a.pred_flags > 3) return false;
  for (unsigned list = 0; list < 2; ++list) {
    if (!uses_list(a, list)) continue;
    if (list_mv(a, list) != list_mv(b, list) || list_ref_idx(a, list) != list_ref_idx(b, list)) return false;
  }
  return true;
}

template <typename Sample>
MergeList merge_candidate_list(const CodingMaps<Sample>& maps, const SliceContext& slice, const MergeRequest& request,
                               unsigned capacity) {
  PuRect pb = request.pu;
  unsigned part_idx = request.part_idx;
  // Under a parallel merge level above 4 × 4, the prediction blocks of an 8 × 8 coding
  // unit share the list of the whole coding block.
  if (slice.log2_par_mrg_level > 2 && request.log2_cb_size == 3) {
    // Example: a 4 × 8 block at (12, 16) becomes the 8 × 8 block at (8, 16). Resetting part_idx to
    // 0 lets A1 and B1 be used again.
    pb = PuRect{pb.x & ~7u, pb.y & ~7u, 8, 8};
    part_idx = 0;
  }
  // Capacity is clamped to 1..5, so the list holds at least one entry and never overflows the
  // array.
  ListBuilder builder{{}, std::clamp(capacity, 1u, kMaxMergeCandidates)};
  append_spatial(builder, maps, pb, part_idx, request.part_mode, slice.log2_par_mrg_level);
  if (!builder.full() && slice.slice_temporal_mvp_enabled_flag) append_temporal(builder, maps, slice, pb);
  // Combined candidates are built only in B slices and need at least two existing entries to pair.
  if (!builder.full() && slice.slice_type == kSliceB && builder.list.count >= 2) append_combined(builder, slice);
  append_zero(builder, slice);
  return builder.list;
}

template <typename Sample>
BlockMotion merge_motion(const CodingMaps<Sample>& maps, const SliceContext& slice, const MergeRequest& request,
                         unsigned merge_idx) {
  const unsigned max_candidates = std::clamp(slice.max_num_merge_cand, 1u, kMaxMergeCandidates);
  // Candidates after the selected one change nothing before it: the list stops there.
  const unsigned capacity = std::min(merge_idx + 1, max_candidates);
  const MergeList list = merge_candidate_list(maps, slice, request, capacity);
  // The list always holds capacity entries, so count − 1 is a valid index. An index beyond
  // MaxNumMergeCand selects the last entry: a maximum of 3 with merge_idx 4 gives capacity 3 and
  // entry 2.
  BlockMotion motion = list.entries[std::min(merge_idx, list.count - 1)];
  // Width + height = 12 singles out the 8 × 4 and 4 × 8 blocks; flags 1 keeps list 0 only.
  if (motion.pred_flags == 3 && request.pu.width + request.pu.height == 12) motion.pred_flags = 1;
  return motion;
}

template MergeList merge_candidate_list<std::uint8_t>(const CodingMaps<std::uint8_t>&, const SliceContext&,
                                                      const MergeRequest&, unsigned);
template MergeList merge_candidate_list<std::uint16_t>(const CodingMaps<std::uint16_t>&, const SliceContext&,
                                                       const MergeRequest&, unsigned);
template BlockMotion merge_motion<std::uint8_t>(const CodingMaps<std::uint8_t>&, const SliceContext&,
                                                const MergeRequest&, unsigned);
template BlockMotion merge_motion<std::uint16_t>(const CodingMaps<std::uint16_t>&, const SliceContext&,
                                                 const MergeRequest&, unsigned);

}  // namespace quib::hevc
