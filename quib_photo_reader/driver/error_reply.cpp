/*
 * Cuts an error message to a character limit and writes it as the worker's last output on standard
 * error, then exits with code 1.
 */
#include "quib_photo_reader/driver/error_reply.h"

#include <cstdio>

#include "layer-core/platform/process_exit.h"

namespace quib {
namespace {

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view truncate_error_text(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Only lead bytes are counted, so the cut falls before the lead byte of the first character
    // past the limit. With 1025 two-byte characters, 2048 bytes are kept.
    if (characters == kErrorTextLimit) return text.substr(0, i);
    ++characters;
  }
  return text;
}

void reply_error(std::string_view text) {
  std::string line(truncate_error_text(text));
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  exit_process(1);
}

}  // namespace quib
