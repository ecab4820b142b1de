#pragma once

#include <memory>
#include <vector>

namespace quib {

// One edit in progress on a source's pixels (the paint operations of the document model).
struct PaintOperation;
using PaintOperationList = std::vector<PaintOperation>;
// The edits in progress on a source, shared; null holds none, as an empty list does.
using PendingEdits = std::shared_ptr<const PaintOperationList>;

}  // namespace quib
