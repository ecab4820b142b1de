#pragma once

#include "layer-core/base/cancel_flag.h"
#include "layer-core/document/capture.h"
#include "layer-core/package/package_plan.h"

namespace quib {

// Runs the package save of a captured drawing to completion on the calling thread; writes
// nothing. The photo reader supplies no preview.
Result<PackagePlan> save_package(const Capture& capture, const CancelFlag& cancel);

}  // namespace quib
