#pragma once

#include <optional>

#include "layer-core/color/sample_format.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/channel_layout.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// How decoded samples are read: in the embedded ICC profile when there is one,
// otherwise in the named working space.
struct ColorDescription {
  std::optional<ContentRef> icc_profile;
  WorkingSpace working_space = WorkingSpace::Srgb;
  ChannelLayout layout = ChannelLayout::Rgb;
  SampleFormat sample_format = SampleFormat::U8;
  // Set when the file carried no profile and the space was assumed.
  bool profile_assumed = false;
};

}  // namespace quib
