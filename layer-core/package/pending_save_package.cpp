// The save planner is not built yet; no drawing reaches it before the document model exists.
#include "layer-core/package/save_package.h"

namespace quib {

Result<PackagePlan> save_package(const Capture&, const CancelFlag&) {
  return fail("Package save is not available yet");
}

}  // namespace quib
