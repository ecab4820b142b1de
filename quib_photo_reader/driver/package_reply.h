#pragma once

#include <cstdint>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/drawing_publication/capture.h"
#include "layer-core/io/buffered_writer.h"
#include "layer-core/package_save/package_plan.h"

namespace quib {

// Saves the captured drawing as a package and writes the reply: the status byte, then the
// package. Nothing reaches the output before the package plan is complete.
Status write_package_reply(const Capture& capture, std::uint8_t status, BufferedWriter& output,
                           const CancelFlag& cancel);

// Streams the package over the plan, its tile pack read through a fresh pack reader.
Status write_package_output(const PackagePlan& plan, BufferedWriter& output, const CancelFlag& cancel);

}  // namespace quib
