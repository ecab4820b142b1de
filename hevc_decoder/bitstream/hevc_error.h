#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace quib::hevc {

enum class HevcErrorKind : std::uint8_t {
  UnexpectedEnd = 0,
  InvalidSyntax = 1,
  Unsupported = 2,
};

// A decoder failure: its kind and a fixed message. The message is a static text;
// the user-facing text is built only when the error is reported.
struct HevcError {
  HevcErrorKind kind;
  std::string_view message;

  friend bool operator==(const HevcError&, const HevcError&) = default;
};

template <typename T>
using HevcResult = std::expected<T, HevcError>;

using HevcStatus = HevcResult<void>;

// The message of an UnexpectedEnd error.
inline constexpr std::string_view kEndOfBitstream = "end of bitstream";

// The kind a message stands for: "end of bitstream" is the end of data; messages that
// say something is not supported, or begin with "only " or "unsupported", refuse a
// valid stream; everything else is malformed syntax.
HevcError error_from_message(std::string_view message);

// "unexpected end of bitstream", or "invalid syntax: " / "unsupported: " and the message.
std::string hevc_error_text(const HevcError& error);

// A failure whose kind follows from its message.
inline std::unexpected<HevcError> hevc_fail(std::string_view message) {
  return std::unexpected<HevcError>(error_from_message(message));
}

// A valid stream that this decoder refuses, for messages whose wording does not say so.
inline std::unexpected<HevcError> hevc_unsupported(std::string_view message) {
  return std::unexpected<HevcError>(HevcError{HevcErrorKind::Unsupported, message});
}

// A broken internal invariant: prints the message and stops the process.
[[noreturn]] void hevc_invariant_failed(std::string_view message);

inline void require_hevc_invariant(bool holds, std::string_view message) {
  if (!holds) [[unlikely]]
    hevc_invariant_failed(message);
}

}  // namespace quib::hevc

// Evaluates an HevcResult; on failure returns its error from the enclosing function,
// otherwise yields the value (nothing for HevcStatus).
#define HEVC_TRY(expression)                                              \
  ({                                                                      \
    auto&& hevc_try_result_ = (expression);                               \
    if (!hevc_try_result_.has_value()) [[unlikely]]                       \
      return ::std::unexpected<::quib::hevc::HevcError>(                  \
          hevc_try_result_.error());                                      \
    ::std::move(hevc_try_result_).value();                                \
  })
