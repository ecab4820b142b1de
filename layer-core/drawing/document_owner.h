#pragma once

#include <cstdint>
#include <expected>

#include "layer-core/drawing/drawing_error.h"

namespace quib {

inline constexpr char kDocumentOwnerExhausted[] = "Document owner exhausted";

// Takes the next document owner number from the process-wide counter, which starts at 1 and
// only grows; the all-ones value is never handed out, and once the counter holds it every
// call fails with "Document owner exhausted".
std::expected<std::uint64_t, DrawingError> take_document_owner();

// The number the next call would take, and a way to set it, for tests.
std::uint64_t peek_document_owner_counter();
void set_document_owner_counter_for_test(std::uint64_t value);

}  // namespace quib
