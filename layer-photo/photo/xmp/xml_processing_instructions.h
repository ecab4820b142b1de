#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quib {

// Where one processing instruction stands in an XML text: from its "<?" to one past its "?>".
struct ProcessingInstruction {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The first processing instruction (an XML declaration counts as one) that stands as markup at
// or after `from`, which must be a position between two pieces of markup or text. Comments,
// CDATA sections and tags with their quoted attribute values are stepped over; none is found
// once the text ends inside a piece of markup or reaches a "<!" that opens no comment and no
// CDATA section, since such a text is malformed wherever it goes on.
std::optional<ProcessingInstruction> next_processing_instruction(std::string_view text, std::size_t from);

}  // namespace quib
