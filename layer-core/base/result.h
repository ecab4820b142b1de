#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace quib {

// Every fallible operation returns its value or the exact text that reaches the user.
template <typename T>
using Result = std::expected<T, std::string>;

using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected<std::string>(std::move(text));
}

// The value of a result whose failure the caller leaves aside.
template <typename T>
std::optional<T> value_if_ok(Result<T> result) {
  if (!result) return std::nullopt;
  return std::move(*result);
}

}  // namespace quib

// Evaluates a Result; on failure returns its text from the enclosing function,
// otherwise yields the value (nothing for Status).
#define TRY(expression)                                                   \
  ({                                                                      \
    auto&& quib_try_result_ = (expression);                               \
    if (!quib_try_result_.has_value()) [[unlikely]]                       \
      return ::std::unexpected<::std::string>(                            \
          ::std::move(quib_try_result_).error());                         \
    ::std::move(quib_try_result_).value();                                \
  })
