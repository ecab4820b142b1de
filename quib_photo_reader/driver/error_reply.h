#pragma once

#include <string>
#include <string_view>

namespace quib {

inline constexpr std::size_t kErrorTextLimit = 1024;

// The first 1024 characters (Unicode scalar values) of a text; never cuts inside one.
std::string_view truncate_error_text(std::string_view text);

// Writes the cut text and a line feed to standard error and ends the process with code 1.
[[noreturn]] void reply_error(std::string_view text);

}  // namespace quib
