#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace quib {

// The sticky failure of a stored package that tiles are read from: the first failure
// recorded wins for every later caller. The package backing owns one.
class BackingFailureRecord {
 public:
  friend std::string record_backing_failure(BackingFailureRecord& record, std::string text);
  friend std::optional<std::string> backing_failure(const BackingFailureRecord& record);

 private:
  mutable std::mutex lock_;
  std::optional<std::string> failure_;
};

inline constexpr char kDrawingExceedsMemoryLimit[] = "The drawing exceeds the memory limit";

// Records the text unless a failure is recorded already, or the text is the memory-limit
// text, which is never recorded; returns the failure in force (the recorded one, else the
// given text).
std::string record_backing_failure(BackingFailureRecord& record, std::string text);
// The recorded failure, if any.
std::optional<std::string> backing_failure(const BackingFailureRecord& record);

}  // namespace quib
