#include "layer-photo/photo/xmp/xml_processing_instructions.h"

namespace quib {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// One past the ">" that closes the tag whose "<" stands just before `at`; a ">" inside a quoted
// attribute value does not close it.
std::size_t tag_end(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    char c = text[at];
    if (c == '>') return at + 1;
    if (c == '"' || c == '\'') {
      at = text.find(c, at + 1);
      if (at == kNone) return kNone;
    }
    ++at;
  }
  return kNone;
}

// One past the first `close` at or after `at`.
std::size_t end_after(std::string_view text, std::size_t at, std::string_view close) {
  std::size_t found = text.find(close, at);
  return found == kNone ? kNone : found + close.size();
}

}  // namespace

std::optional<ProcessingInstruction> next_processing_instruction(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != kNone; at = text.find('<', at)) {
    std::string_view markup = text.substr(at);
    if (markup.starts_with("<?")) {
      std::size_t end = end_after(text, at + 2, "?>");
      if (end == kNone) return std::nullopt;
      return ProcessingInstruction{at, end};
    }
    if (markup.starts_with("<!--"))
      at = end_after(text, at + 4, "-->");
    else if (markup.starts_with("<![CDATA["))
      at = end_after(text, at + 9, "]]>");
    else if (markup.starts_with("<!"))
      return std::nullopt;
    else
      at = tag_end(text, at + 1);
    if (at == kNone) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quib
