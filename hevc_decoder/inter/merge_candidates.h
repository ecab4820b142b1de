#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/inter/motion_vector_prediction.h"
#include "hevc_decoder/state/part_mode.h"

namespace quib::hevc {

inline constexpr unsigned kMaxMergeCandidates = 5;

// The prediction block whose merge candidates are derived, with its place in its coding unit.
struct MergeRequest {
  PuRect pu;
  unsigned log2_cb_size = 3;
  PartMode part_mode = kPart2Nx2N;
  unsigned part_idx = 0;
};

// A merge candidate list, filled in order.
struct MergeList {
  std::array<BlockMotion, kMaxMergeCandidates> entries{};
  unsigned count = 0;
};

// Whether two records describe the same motion: the same lists, and for each used list
// the same vector and reference index.
bool same_motion(const BlockMotion& a, const BlockMotion& b);

// The merge candidates of a prediction block until `capacity` entries (at most
// MaxNumMergeCand) are found: spatial, temporal, combined bi-predictive, zero.
template <typename Sample>
MergeList merge_candidate_list(const CodingMaps<Sample>& maps, const SliceContext& slice, const MergeRequest& request,
                               unsigned capacity);

// The motion merge_idx selects; an 8 × 4 or 4 × 8 block keeps only list 0 of a
// bi-predictive candidate.
template <typename Sample>
BlockMotion merge_motion(const CodingMaps<Sample>& maps, const SliceContext& slice, const MergeRequest& request,
                         unsigned merge_idx);

extern template MergeList merge_candidate_list<std::uint8_t>(const CodingMaps<std::uint8_t>&, const SliceContext&,
                                                             const MergeRequest&, unsigned);
extern template MergeList merge_candidate_list<std::uint16_t>(const CodingMaps<std::uint16_t>&, const SliceContext&,
                                                              const MergeRequest&, unsigned);
extern template BlockMotion merge_motion<std::uint8_t>(const CodingMaps<std::uint8_t>&, const SliceContext&,
                                                       const MergeRequest&, unsigned);
extern template BlockMotion merge_motion<std::uint16_t>(const CodingMaps<std::uint16_t>&, const SliceContext&,
                                                        const MergeRequest&, unsigned);

}  // namespace quib::hevc
