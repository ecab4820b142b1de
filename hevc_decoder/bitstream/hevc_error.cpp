/*
 * Sorts fixed error messages into kinds by their wording, builds the reported text of an error,
 * and stops the process when an invariant breaks.
 */
#include "hevc_decoder/bitstream/hevc_error.h"

#include <cstdio>
#include <cstdlib>

namespace quib::hevc {

HevcError error_from_message(std::string_view message) {
  if (message == kEndOfBitstream) return {HevcErrorKind::UnexpectedEnd, message};
  // Only the wording decides the kind, so rewording a message can move it between Unsupported and
  // InvalidSyntax; e.g. "only 4:2:0" begins with "only " and is Unsupported.
  bool unsupported = message.find("not yet supported") != std::string_view::npos ||
                     message.find("not supported") != std::string_view::npos ||
                     message.starts_with("only ") || message.starts_with("unsupported");
  return {unsupported ? HevcErrorKind::Unsupported : HevcErrorKind::InvalidSyntax, message};
}

std::string hevc_error_text(const HevcError& error) {
  if (error.kind == HevcErrorKind::UnexpectedEnd) return "unexpected end of bitstream";
  std::string_view prefix =
      error.kind == HevcErrorKind::Unsupported ? "unsupported: " : "invalid syntax: ";
  return std::string(prefix) + std::string(error.message);
}

void hevc_invariant_failed(std::string_view message) {
  // %.*s prints exactly message.size() bytes, since a string_view need not end in a null byte.
  std::fprintf(stderr, "HEVC decoder invariant broken: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace quib::hevc
