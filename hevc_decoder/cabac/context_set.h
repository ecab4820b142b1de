#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quib::hevc {

inline constexpr std::size_t kContextCount = 179;

// The states of all CABAC context variables, one byte each ((pStateIdx << 1) | valMps),
// saved and restored by value.
using ContextSet = std::array<std::uint8_t, kContextCount>;

// The first slot of each syntax element's contexts in a ContextSet; an element's
// ctxInc is added to it.
namespace ctx {
inline constexpr std::size_t kSaoMergeFlag = 0;
inline constexpr std::size_t kSaoTypeIdx = 1;
inline constexpr std::size_t kSplitCuFlag = 2;
inline constexpr std::size_t kCuTransquantBypassFlag = 5;
inline constexpr std::size_t kCuSkipFlag = 6;
inline constexpr std::size_t kCuQpDeltaAbs = 9;
inline constexpr std::size_t kPredModeFlag = 12;
inline constexpr std::size_t kPartMode = 13;
inline constexpr std::size_t kPrevIntraLumaPredFlag = 17;
inline constexpr std::size_t kIntraChromaPredMode = 18;
inline constexpr std::size_t kMergeFlag = 20;
inline constexpr std::size_t kMergeIdx = 21;
inline constexpr std::size_t kInterPredIdc = 22;
inline constexpr std::size_t kRefIdx = 27;
inline constexpr std::size_t kAbsMvdGreater0Flag = 31;
inline constexpr std::size_t kAbsMvdGreater1Flag = 34;
inline constexpr std::size_t kMvpFlag = 35;
inline constexpr std::size_t kRqtRootCbf = 36;
inline constexpr std::size_t kSplitTransformFlag = 37;
inline constexpr std::size_t kCbfLuma = 40;
inline constexpr std::size_t kCbfChroma = 42;
inline constexpr std::size_t kTransformSkipFlag = 47;
inline constexpr std::size_t kLastSigCoeffXPrefix = 53;
inline constexpr std::size_t kLastSigCoeffYPrefix = 71;
inline constexpr std::size_t kCodedSubBlockFlag = 89;
inline constexpr std::size_t kSigCoeffFlag = 93;
inline constexpr std::size_t kCoeffAbsLevelGreater1Flag = 137;
inline constexpr std::size_t kCoeffAbsLevelGreater2Flag = 161;
inline constexpr std::size_t kCuChromaQpOffsetFlag = 177;
inline constexpr std::size_t kCuChromaQpOffsetIdx = 178;
}  // namespace ctx

// The context states a slice starts from (H.265 9.3.2.2): initType from the slice type
// (0 B, 1 P, 2 I) and cabac_init_flag, each state from its initValue and
// Clip3(0, 51, SliceQpY).
ContextSet init_contexts(std::int32_t slice_qp_y, std::uint8_t slice_type, bool cabac_init_flag);

}  // namespace quib::hevc
