#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/inter/motion_vector_prediction.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/part_mode.h"
#include "hevc_decoder/state/slice_context.h"

namespace quib::hevc {

inline constexpr std::string_view kU16AccessedAsU8 = "PixelData::U16 accessed as u8";
inline constexpr std::string_view kU8AccessedAsU16 = "PixelData::U8 accessed as u16";
inline constexpr std::string_view kReferenceOutsideList = "reference index outside its reference picture list";
inline constexpr std::string_view kReferencePlanesTooSmall = "reference picture planes smaller than its size";

// The inter prediction of one prediction block into all three planes of the current
// picture, from the motion stored at its corner: the average of two predictions, a
// prediction with the slice's explicit weights, or one with the default weighting.
// Fails when a reference picture cannot serve the picture (another sample width, planes
// too small, an index outside its list).
template <typename Sample>
HevcStatus motion_compensate(CodingMaps<Sample>& maps, const SliceContext& slice, const PuRect& pu);

// motion_compensate for every prediction block of a coding unit, in order.
template <typename Sample>
HevcStatus predict_inter_cu(CodingMaps<Sample>& maps, const SliceContext& slice, std::uint32_t x_cb,
                            std::uint32_t y_cb, std::uint32_t size, PartMode part_mode);

extern template HevcStatus motion_compensate<std::uint8_t>(CodingMaps<std::uint8_t>&, const SliceContext&,
                                                           const PuRect&);
extern template HevcStatus motion_compensate<std::uint16_t>(CodingMaps<std::uint16_t>&, const SliceContext&,
                                                            const PuRect&);
extern template HevcStatus predict_inter_cu<std::uint8_t>(CodingMaps<std::uint8_t>&, const SliceContext&,
                                                          std::uint32_t, std::uint32_t, std::uint32_t, PartMode);
extern template HevcStatus predict_inter_cu<std::uint16_t>(CodingMaps<std::uint16_t>&, const SliceContext&,
                                                           std::uint32_t, std::uint32_t, std::uint32_t, PartMode);

}  // namespace quib::hevc
