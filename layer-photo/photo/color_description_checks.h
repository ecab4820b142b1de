#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/icc/icc_parse.h"
#include "layer-core/base/result.h"
#include "layer-core/color/sample_format.h"
#include "layer-core/raster/channel_layout.h"
#include "layer-core/raster/color_description.h"

namespace quib {

inline constexpr char kChannelsDisagreeWithProfile[] =
    "Image channels disagree with the embedded ICC profile";
inline constexpr char kCmykNeedsProfile[] = "This CMYK image needs an explicit source ICC profile";

// Accepts the image's colour space (its embedded profile, or a working space) and checks
// that its colour class fits the channel layout. A gray image may use a working space.
Status check_icc_channels(ChannelLayout layout, const ProfileSource& source);

// The colour description of decoded samples: the embedded profile when bytes are given
// (accepted and checked against the layout), else sRGB marked as assumed. A CMYK image
// must bring its profile.
Result<ColorDescription> color_description(ChannelLayout layout, SampleFormat format,
                                           std::optional<std::vector<std::uint8_t>> icc_bytes);

}  // namespace quib
