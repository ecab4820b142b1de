#pragma once

#include <optional>
#include <string>

#include "layer-photo/photo/photo_import.h"
#include "layer-core/base/result.h"

namespace quib::test {

// What importing damaged or hostile bytes may end in: a refusal whose text is one non-empty
// line (the reader adds the line feed), or a decoded source that validates. Returns what is
// wrong with an outcome, or nothing when it is one of those. Shared by the damaged-file sweep
// and the fuzz targets.
std::optional<std::string> import_outcome_fault(const Result<PhotoImport>& outcome);

}  // namespace quib::test
