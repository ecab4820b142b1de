/*
 * Sorts an import outcome into acceptable or faulty. A refusal is judged only by the shape of its
 * text, and a success only by validating its decoded source. A fault comes back as one message.
 */
#include "tests/support/import_outcome.h"

namespace quib::test {

std::optional<std::string> import_outcome_fault(const Result<PhotoImport>& outcome) {
  if (!outcome) {
    const std::string& text = outcome.error();
    // Only an empty text or a text with a line feed is a fault; anything else a refusal says
    // passes.
    if (text.empty()) return "the refusal has an empty text";
    if (text.find('\n') != std::string::npos) return "the refusal text has a line feed: " + text;
    return std::nullopt;
  }
  Status valid = validate_decoded_source(outcome->decoded_source);
  if (!valid) return "the import gave a source that does not validate: " + valid.error();
  return std::nullopt;
}

}  // namespace quib::test
